// The CPU planet: the maps as the look-ups want them, the per-size geometry, and the frames.
#include "planet/cpu_planet.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <stdexcept>
#include <string>
#include <utility>

#include "planet/cpu_planet_pixels.h"
#include "platform/background.h"
#include "platform/surface.h"
#include "platform/worker.h"

namespace zk {

using namespace cpuplanet;

namespace {

constexpr double TURN = 4294967296.0;  // 2^32: one turn in the fixed-point map columns
constexpr int BAND_MARGIN = 20;        // map rows kept beyond the band at each level: footprints reach 12
constexpr double MAX_ANISOTROPY = 8;
const double ATMOSPHERE[3] = {0.30, 0.62, 1.0};
// Beyond this many radii the halo is under half a step of an 8-bit channel even where it is strongest.
const double HALO_REACH = 1 + std::log(510.0) / 55;

double sstep(double e0, double e1, double x) {
  double u = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return u * u * (3 - 2 * u);
}

// The latitudes the stage can show, as map rows from 0 (north) to 1 (south): over the stage's area
// on the disc, its edges and the limb.
std::pair<double, double> visibleRows(const PlanetOptions& o) {
  const double c = std::cos(o.tilt), s = std::sin(o.tilt);
  double lo = 1, hi = 0;
  auto see = [&](double x, double y) {
    double dx = (x - o.center[0]) / o.radius, dy = (y - o.center[1]) / o.radius, r2 = dx * dx + dy * dy;
    if (r2 > 1) return;
    double oy = c * -dy - s * std::sqrt(1 - r2), v = 0.5 - std::asin(std::clamp(oy, -1.0, 1.0)) / M_PI;
    lo = std::min(lo, v), hi = std::max(hi, v);
  };
  const double STAGE_W = 1200, STAGE_H = 800;
  for (double y = 0; y <= STAGE_H; y += 2)
    for (double x = 0; x <= STAGE_W; x += 2) see(x, y);
  for (int i = 0; i < 20000; ++i) {
    double a = 2 * M_PI * i / 20000, x = o.center[0] + o.radius * std::cos(a), y = o.center[1] + o.radius * std::sin(a);
    if (x >= 0 && x <= STAGE_W && y >= 0 && y <= STAGE_H) see(x, y);
  }
  return {lo, hi};
}

// The next mip level: each texel the mean of a 2 x 2 block, as the GPU's mipmaps are made.
RgbImage halve(const RgbImage& a, int channels) {
  RgbImage b{std::max(1, a.width / 2), std::max(1, a.height / 2), {}};
  b.px.resize(size_t(b.width) * size_t(b.height) * size_t(channels));
  for (int y = 0; y < b.height; ++y) {
    const uint8_t* r0 = a.px.data() + size_t(std::min(2 * y, a.height - 1)) * size_t(a.width) * size_t(channels);
    const uint8_t* r1 = a.px.data() + size_t(std::min(2 * y + 1, a.height - 1)) * size_t(a.width) * size_t(channels);
    uint8_t* out = b.px.data() + size_t(y) * size_t(b.width) * size_t(channels);
    for (int x = 0; x < b.width; ++x) {
      size_t x0 = size_t(std::min(2 * x, a.width - 1)) * size_t(channels), x1 = size_t(std::min(2 * x + 1, a.width - 1)) * size_t(channels);
      for (int k = 0; k < channels; ++k)
        out[size_t(x) * size_t(channels) + size_t(k)] = uint8_t((r0[x0 + size_t(k)] + r0[x1 + size_t(k)] + r1[x0 + size_t(k)] + r1[x1 + size_t(k)] + 2) >> 2);
    }
  }
  return b;
}

DayNightLevel packDayNight(const RgbImage& day, const RgbImage& night, double vLo, double vHi) {
  DayNightLevel l;
  l.w = day.width, l.h = day.height;
  l.first = std::clamp(int(std::floor(vLo * l.h - 0.5)) - BAND_MARGIN, 0, l.h - 1);
  int last = std::clamp(int(std::ceil(vHi * l.h - 0.5)) + BAND_MARGIN, l.first, l.h - 1);
  l.rows = last - l.first + 1;
  l.stride = size_t(l.w) + 2 * DayNightLevel::PAD;
  l.px.resize((size_t(l.rows) + 1) * l.stride);
  for (int r = 0; r <= l.rows; ++r) {
    size_t y = size_t(l.first + std::min(r, l.rows - 1));
    const uint8_t* d = day.px.data() + y * size_t(l.w) * 3;
    const uint8_t* n = night.px.data() + y * size_t(l.w) * 3;
    uint64_t* out = l.px.data() + size_t(r) * l.stride;
    for (size_t x = 0; x < l.stride; ++x) {
      size_t i = size_t(((int(x) - DayNightLevel::PAD) % l.w + l.w) % l.w) * 3;
      out[x] = uint64_t(d[i]) | uint64_t(d[i + 1]) << 8 | uint64_t(d[i + 2]) << 16 | uint64_t(n[i]) << 24 |
               uint64_t(n[i + 1]) << 32 | uint64_t(n[i + 2]) << 40;
    }
  }
  return l;
}

CloudLevel packClouds(const RgbImage& red) {
  CloudLevel l;
  l.w = red.width, l.h = red.height, l.stride = size_t(l.w) + 2 * CloudLevel::PAD;
  l.px.resize((size_t(l.h) + 1) * l.stride);
  for (int r = 0; r <= l.h; ++r) {
    const uint8_t* in = red.px.data() + size_t(std::min(r, l.h - 1)) * size_t(l.w);
    uint8_t* out = l.px.data() + size_t(r) * l.stride;
    for (size_t x = 0; x < l.stride; ++x) out[x] = in[((int(x) - CloudLevel::PAD) % l.w + l.w) % l.w];
  }
  return l;
}

Maps prepareMaps(RgbImage day, RgbImage night, const RgbImage& clouds, std::pair<double, double> band) {
  if (day.width != night.width || day.height != night.height)
    throw std::runtime_error(std::string(PLANET_MAPS[1]) + ": not the size of " + PLANET_MAPS[0]);
  Maps m;
  for (;;) {
    m.dayNight.push_back(packDayNight(day, night, band.first, band.second));
    if (day.width == 1 && day.height == 1) break;
    day = halve(day, 3), night = halve(night, 3);
  }
  RgbImage red{clouds.width, clouds.height, std::vector<uint8_t>(size_t(clouds.width) * size_t(clouds.height))};
  for (size_t i = 0; i < red.px.size(); ++i) red.px[i] = clouds.px[i * 3];
  for (;;) {
    m.clouds.push_back(packClouds(red));
    if (red.width == 1 && red.height == 1) break;
    red = halve(red, 1);
  }
  return m;
}

// A pixel as the fragment program sees it: where it lies on the disc, the surface normal there (for
// pixels beyond the disc the rim point in their direction, where the program takes its map
// coordinates), and the map coordinates at spin 0, not wrapped.
struct Spot {
  double dx, dy, r;
  double n[3];
  double u, v;
};

struct View {
  const PlanetOptions& o;
  double scale, c, s;
  double L[3], lxy[2], hv[3];

  View(const PlanetOptions& opts, double stageScale) : o(opts), scale(stageScale), c(std::cos(opts.tilt)), s(std::sin(opts.tilt)) {
    double ln = std::sqrt(o.sun[0] * o.sun[0] + o.sun[1] * o.sun[1] + o.sun[2] * o.sun[2]);
    for (int k = 0; k < 3; ++k) L[k] = o.sun[k] / ln;
    double l2 = std::hypot(L[0], L[1]);
    lxy[0] = L[0] / l2, lxy[1] = L[1] / l2;
    double h[3] = {L[0], L[1], L[2] + 1}, hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    for (int k = 0; k < 3; ++k) hv[k] = h[k] / hl;
  }

  // Pixel (x, y) of the layer, rows from the top; either may lie one beyond the layer. Only where
  // on the disc with full: the normal and map coordinates too.
  Spot at(int x, int y, bool full = true) const {
    Spot p;
    p.dx = ((x + 0.5) / scale - o.center[0]) / o.radius;
    p.dy = ((y + 0.5) / scale - o.center[1]) / o.radius;
    p.r = std::sqrt(p.dx * p.dx + p.dy * p.dy);
    if (!full) return p;
    if (p.r > 1) p.n[0] = p.dx / p.r, p.n[1] = -p.dy / p.r, p.n[2] = 0;
    else p.n[0] = p.dx, p.n[1] = -p.dy, p.n[2] = std::sqrt(1 - p.r * p.r);
    double ox = p.n[0], oy = c * p.n[1] - s * p.n[2], oz = s * p.n[1] + c * p.n[2];
    p.u = std::atan2(ox, oz) / (2 * M_PI) + 0.5;
    p.v = 0.5 - std::asin(std::clamp(oy, -1.0, 1.0)) / M_PI;
    return p;
  }

  double halo(const Spot& p) const {
    double side = p.r > 0 ? 0.5 + 0.5 * (p.dx / p.r * lxy[0] - p.dy / p.r * lxy[1]) : 0.5;
    return std::exp(-55 * std::max(p.r - 1, 0.0)) * (0.25 + 0.75 * side);
  }
};

uint32_t premultiplied(double r, double g, double b, double a) {
  auto q = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return q(a) << 24 | q(r) << 16 | q(g) << 8 | q(b);
}

// The footprint of a quad's map derivatives on a map of w0 x h0 texels: the level of detail, and where
// it is above 0 the elliptical footprint at its level.
struct Footprint {
  bool minified = false;
  int level = 0;
  double a = 0, b = 0, c = 0, boxU = 0, boxV = 0;
};

Footprint footprintOf(const double dx[2], const double dy[2], int w0, int h0, int levels) {
  Footprint f;
  double px2 = dx[0] * w0 * dx[0] * w0 + dx[1] * h0 * dx[1] * h0, py2 = dy[0] * w0 * dy[0] * w0 + dy[1] * h0 * dy[1] * h0;
  double most = std::max(px2, py2), least = std::min(px2, py2);
  if (least * MAX_ANISOTROPY * MAX_ANISOTROPY < most) least = most / (MAX_ANISOTROPY * MAX_ANISOTROPY);
  double lod = 0.5 * std::log2(least);
  if (!(lod > 0)) return f;  // magnified (or no footprint at all): the bilinear pair
  f.minified = true;
  f.level = std::min(int(lod), levels - 1);
  double k = std::ldexp(1.0, -f.level);
  double ux = dx[0] * w0 * k, vx = dx[1] * h0 * k, uy = dy[0] * w0 * k, vy = dy[1] * h0 * k;
  double A = vx * vx + vy * vy + 1, B = -2 * (ux * vx + uy * vy), C = ux * ux + uy * uy + 1, F = A * C - B * B / 4;
  f.boxU = std::min(std::sqrt(C), 16.0), f.boxV = std::min(std::sqrt(A), 16.0);
  f.a = A * 1023 / F, f.b = B * 1023 / F, f.c = C * 1023 / F;
  return f;
}

// A minified pixel's footprint at its level of map m: the texels it can reach as the map turns go to
// texels.
template <class Level>
Ewa ewaOf(const Footprint& f, uint32_t pixel, double v, const Level& m, EwaTexels& texels) {
  Ewa e;
  e.pixel = pixel;
  e.level = int16_t(f.level);
  e.first = uint32_t(texels.size());
  e.a = float(f.a);
  const double tv = v * m.h - 0.5;
  const int reach = int(std::ceil(f.boxU)) + 1;
  for (int y = int(std::floor(tv - f.boxV)); y <= int(std::ceil(tv + f.boxV)); ++y) {
    const double V = y - tv;
    for (int du = -reach; du <= reach; ++du) {
      const double alpha = f.a * du * du + f.b * V * du + f.c * V * V, beta = -2 * f.a * du - f.b * V;
      const double at = std::clamp(-beta / (2 * f.a), 0.0, 1.0);  // the phase where q is least
      if (alpha + beta * at + f.a * at * at >= 1024) continue;
      texels.push(int32_t(m.at(y, du)), float(alpha), float(beta));
    }
  }
  if (texels.size() == e.first) texels.push(int32_t(m.at(0, 0)), 1e9f, 0);  // none: nothing weighs
  while ((texels.size() - e.first) % 8) texels.push(texels.offset[e.first], 1e9f, 0);
  e.count = uint16_t(texels.size() - e.first);
  return e;
}

// The row of a bilinear pair for map coordinate v on a map h texels high: the upper texel's row and
// the lower one's weight out of 128, clamped at the map's edges.
std::pair<int, int> rowPair(double v, int h) {
  double y = v * h - 0.5;
  if (y <= 0) return {0, 0};
  if (y >= h - 1) return {h - 1, 0};
  double f = std::floor(y);
  return {int(f), int(std::lround((y - f) * 128))};
}

}  // namespace

// What one thread's share of the rows adds up while the geometry is worked out.
struct BuildPart {
  std::vector<Ewa> ewa, ewaC;
  EwaTexels texels;
  double fastest = 0;
};

// Everything the CPU planet holds.
struct CpuGlobe {
  Surface& layer;
  PlanetOptions opts;
  std::future<Maps> loading;
  std::unique_ptr<Maps> maps;
  bool failed = false;
  double fade = 1;

  Geometry geo;
  uint64_t drawnVersion = 0;  // the layer's version after our last drawing; another means it was cleared
  double drawnSpin = 0, drawnCloud = 0;
  int drawnFade = -1;
  std::vector<uint16_t> looked[2];  // each thread's row of look-ups
  uint32_t* pixels = nullptr;      // the layer's, while a frame draws
  size_t stride = 0;               // in pixels
  Frame frame{};
  bool full = false;  // this frame draws the halo too
  // Drawing ahead: the disc's next picture, drawn on the worker into ahead while frames go on.
  std::vector<uint32_t> ahead;
  bool aheadInHand = false;
  Worker worker;      // last: its thread starts once the rest exists

  CpuGlobe(Surface& l, const PlanetOptions& o) : layer(l), opts(o) {}

  void build(double scale);
  void buildRows(const View& view, int y0, int y1, BuildPart& out);
  void drawRows(int y0, int y1, std::vector<uint16_t>& scratch);
  PlanetDraw draw();
  PlanetDraw discDrawn() const;
  void drawAhead();
  PlanetDraw takeAhead();
};

void CpuGlobe::build(double scale) {
  Geometry& g = geo;
  const int w = layer.width(), h = layer.height();
  g = Geometry{};
  g.w = w, g.h = h, g.scale = scale;
  g.x0.assign(size_t(h), 0), g.x1.assign(size_t(h), 0), g.start.assign(size_t(h), 0);
  // The disc's pixels per row: where the fragment program's r is at most 1.
  const View view(opts, scale);
  for (int y = 0; y < h; ++y) {
    double dy = ((y + 0.5) / scale - opts.center[1]) / opts.radius;
    if (std::abs(dy) > 1) continue;
    double half = std::sqrt(1 - dy * dy) * opts.radius * scale, mid = opts.center[0] * scale - 0.5;
    int a = std::clamp(int(std::floor(mid - half)) - 1, 0, w), b = std::clamp(int(std::ceil(mid + half)) + 2, 0, w);
    while (a < b && view.at(a, y, false).r > 1) ++a;
    while (b > a && view.at(b - 1, y, false).r > 1) --b;
    g.x0[size_t(y)] = a, g.x1[size_t(y)] = b;
  }
  size_t count = 0;
  g.discTop = h, g.discBottom = 0, g.discLeft = w, g.discRight = 0;
  size_t widest = 0;
  for (int y = 0; y < h; ++y) {
    g.start[size_t(y)] = int(count);
    size_t n = size_t(g.x1[size_t(y)] - g.x0[size_t(y)]);
    if (n == 0) continue;
    count += n, widest = std::max(widest, n);
    g.discTop = std::min(g.discTop, y), g.discBottom = y + 1;
    g.discLeft = std::min(g.discLeft, g.x0[size_t(y)]), g.discRight = std::max(g.discRight, g.x1[size_t(y)]);
  }
  g.count = count;
  const size_t padded = count + 16;  // the mix reads whole groups of sixteen
  for (auto* v : {&g.u, &g.row, &g.rowC, &g.wy, &g.wyC}) v->assign(padded, 0);
  for (auto* v : {&g.kDay, &g.kNight, &g.kSpec, &g.addR, &g.addG, &g.addB}) v->assign(padded, 0);
  g.alpha.assign(padded, 0);
  g.still.assign(size_t(w) * size_t(h), 0);
  for (auto& l : looked) l.assign((widest + 16) * 8, 0);

  // Two halves of whole blocks of rows, one on each thread; the lists join in row order.
  const int half = h - 2 * (h / 4);
  BuildPart top, bottom;
  worker.start([this, &view, &bottom, half, h] { buildRows(view, half, h, bottom); });
  buildRows(view, 0, half, top);
  worker.wait();
  g.ewa = std::move(top.ewa), g.ewaC = std::move(top.ewaC), g.ewaTexels = std::move(top.texels);
  for (auto* list : {&bottom.ewa, &bottom.ewaC})
    for (Ewa& e : *list) e.first += uint32_t(g.ewaTexels.size());
  g.ewa.insert(g.ewa.end(), bottom.ewa.begin(), bottom.ewa.end());
  g.ewaC.insert(g.ewaC.end(), bottom.ewaC.begin(), bottom.ewaC.end());
  g.ewaTexels.offset.insert(g.ewaTexels.offset.end(), bottom.texels.offset.begin(), bottom.texels.offset.end());
  g.ewaTexels.alpha.insert(g.ewaTexels.alpha.end(), bottom.texels.alpha.begin(), bottom.texels.alpha.end());
  g.ewaTexels.beta.insert(g.ewaTexels.beta.end(), bottom.texels.beta.begin(), bottom.texels.beta.end());
  g.pixelsPerTurn = std::max(top.fastest, bottom.fastest);

  auto byRow = [&g, h](const std::vector<Ewa>& list, std::vector<int>& rowStart) {
    rowStart.assign(size_t(h) + 1, 0);
    size_t i = 0;
    for (int y = 0; y < h; ++y) {
      rowStart[size_t(y)] = int(i);
      const size_t end = size_t(g.start[size_t(y)]) + size_t(g.x1[size_t(y)] - g.x0[size_t(y)]);
      while (i < list.size() && list[i].pixel < end) ++i;
    }
    rowStart[size_t(h)] = int(list.size());
  };
  byRow(g.ewa, g.ewaStart);
  byRow(g.ewaC, g.ewaCStart);

  // The rows split between the threads by their work: a footprint costs about a dozen pairs.
  auto work = [&g, w](int y) {
    return double(g.x1[size_t(y)] - g.x0[size_t(y)]) + 12.0 * (g.ewaStart[size_t(y) + 1] - g.ewaStart[size_t(y)]) +
           12.0 * (g.ewaCStart[size_t(y) + 1] - g.ewaCStart[size_t(y)]) + 0.02 * w;
  };
  double total = 0, sum = 0;
  for (int y = 0; y < h; ++y) total += work(y);
  g.split = h;
  for (int y = 0; y < h; ++y)
    if ((sum += work(y)) >= total / 2) {
      g.split = y + 1;
      break;
    }
}

void CpuGlobe::buildRows(const View& view, int y0, int y1, BuildPart& out) {
  Geometry& g = geo;
  const DayNightLevel& dn = maps->dayNight[0];
  const CloudLevel& cl = maps->clouds[0];
  const int levels = int(maps->dayNight.size()), cloudLevels = int(maps->clouds.size());
  const int w = g.w, h = g.h;
  const double WARM[3] = {1.0, 0.45, 0.2};
  for (int y = y0; y < y1; ++y) {
    // The GPU shades 2 x 2 blocks counted from the layer's bottom left and takes one set of map
    // derivatives per block, from its bottom-left pixel: to the right, and to the row above.
    const int base = h - 1 - 2 * ((h - 1 - y) / 2);
    Spot ref{}, right{}, up{};  // the block's three, kept while x is in the block
    int block = -1;
    for (int x = 0; x < w; ++x) {
      const bool disc = x >= g.x0[size_t(y)] && x < g.x1[size_t(y)];
      const Spot p = view.at(x, y, disc);
      if (!disc && p.r > HALO_REACH) continue;  // transparent, as still is made
      const double halo = view.halo(p);
      if (!disc) {
        g.still[size_t(y) * size_t(w) + size_t(x)] =
            premultiplied(ATMOSPHERE[0] * halo, ATMOSPHERE[1] * halo, ATMOSPHERE[2] * halo, halo);
        continue;
      }
      const uint32_t i = uint32_t(g.start[size_t(y)] + (x - g.x0[size_t(y)]));

      // The bilinear pairs' map coordinates.
      double column = p.u - 0.5 / dn.w;
      column -= std::floor(column);
      g.u[i] = uint32_t(uint64_t(std::llround(column * TURN)));
      auto [r0, f0] = rowPair(p.v, dn.h);
      g.row[i] = uint32_t((dn.at(r0, 0) - dn.at(dn.first, 0)) * DayNightLevel::BYTES), g.wy[i] = uint32_t(f0 << 16 | (128 - f0));
      auto [rc, fc] = rowPair(p.v, cl.h);
      g.rowC[i] = uint32_t(cl.at(rc, 0) - cl.at(0, 0)), g.wyC[i] = uint32_t(fc << 16 | (128 - fc));

      // Footprints where the block's derivatives minify a map.
      if (const int bx = x & ~1; bx != block)
        block = bx, ref = view.at(bx, base), right = view.at(bx + 1, base), up = view.at(bx, base - 1);
      const double ddx[2] = {right.u - ref.u, right.v - ref.v}, ddy[2] = {up.u - ref.u, up.v - ref.v};
      if (Footprint f = footprintOf(ddx, ddy, dn.w, dn.h, levels); f.minified)
        out.ewa.push_back(ewaOf(f, i, p.v, maps->dayNight[size_t(f.level)], out.texels));
      if (Footprint f = footprintOf(ddx, ddy, cl.w, cl.h, cloudLevels); f.minified)
        out.ewaC.push_back(ewaOf(f, i, p.v, maps->clouds[size_t(f.level)], out.texels));

      // The light, folded into the mix's factors.
      const double* n = p.n;
      const double z = n[2], ndl = n[0] * view.L[0] + n[1] * view.L[1] + n[2] * view.L[2];
      const double lit = sstep(-0.10, 0.22, ndl), diffuse = std::max(ndl, 0.0);
      const double spec = std::pow(std::max(n[0] * view.hv[0] + n[1] * view.hv[1] + n[2] * view.hv[2], 0.0), 70) * 0.9;
      const double fres = std::pow(1 - z, 2.4), edge = sstep(1.0, 0.996, p.r);
      const double limb = fres * (0.18 + 0.9 * sstep(-0.35, 0.45, ndl)), warm = 0.12 * std::exp(-18 * std::abs(ndl)) * fres;
      double add[3];
      for (int k = 0; k < 3; ++k) add[k] = edge * (ATMOSPHERE[k] * limb + WARM[k] * warm) + (1 - edge) * ATMOSPHERE[k] * halo;
      auto fraction = [](double v) { return uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); };
      auto colour = [](double v) { return uint16_t(std::lround(std::clamp(v * 16384, 0.0, 65535.0))); };
      g.kDay[i] = colour(edge * lit * (0.06 + 1.15 * diffuse));
      g.kNight[i] = fraction(edge * (1 - lit));
      g.kSpec[i] = fraction(edge * lit * spec);
      g.addR[i] = colour(add[0]), g.addG[i] = colour(add[1]), g.addB[i] = colour(add[2]);
      g.alpha[i] = uint8_t(std::lround(std::clamp(std::max(edge, halo), 0.0, 1.0) * 255));
      // How fast this point crosses the layer as the surface turns about its axis (0, cos, -sin).
      out.fastest = std::max(out.fastest, 2 * M_PI * opts.radius * view.scale *
                                              std::hypot(view.c * n[2] + view.s * n[1], view.s * n[0]));
    }
  }
}

void CpuGlobe::drawRows(int y0, int y1, std::vector<uint16_t>& scratch) {
  const Geometry& g = geo;
  for (int y = y0; y < y1; ++y) {
    uint32_t* row = pixels + size_t(y) * stride;
    if (full) {
      const uint32_t* still = g.still.data() + size_t(y) * size_t(g.w);
      if (frame.fade == 65535) {
        std::copy(still, still + g.w, row);
      } else {
        // Premultiplied: every channel, alpha too, scales alike.
        const uint32_t k = (uint32_t(frame.fade) + 128) >> 8;
        for (int x = 0; x < g.w; ++x) {
          uint32_t v = still[x];
          row[x] = (((v & 0x00ff00ff) * k >> 8) & 0x00ff00ff) | (((v >> 8 & 0x00ff00ff) * k) & 0xff00ff00);
        }
      }
    }
    if (g.x1[size_t(y)] <= g.x0[size_t(y)]) continue;
    lookUpRow(*maps, g, y, frame, scratch.data());
    mixRow(g, y, scratch.data(), frame.fade, row + g.x0[size_t(y)]);
  }
}

PlanetDraw CpuGlobe::draw() {
  pixels = reinterpret_cast<uint32_t*>(layer.data());
  stride = size_t(layer.stride()) / 4;
  const int split = geo.split;
  worker.start([this, split] { drawRows(split, geo.h, looked[1]); });
  drawRows(0, split, looked[0]);
  worker.wait();
  layer.markDirty();
  drawnVersion = layer.version();
  if (full) return {true, 0, 0, geo.w, geo.h};
  return discDrawn();
}

PlanetDraw CpuGlobe::discDrawn() const {
  if (geo.discBottom <= geo.discTop) return {};
  return {true, geo.discLeft, geo.discTop, geo.discRight - geo.discLeft, geo.discBottom - geo.discTop};
}

// The disc's next picture, on the worker alone: the frame thread goes on meanwhile, so a redraw
// costs the frame nothing but the copy when it is taken.
void CpuGlobe::drawAhead() {
  ahead.resize(size_t(geo.w) * size_t(geo.h));
  pixels = ahead.data();
  stride = size_t(geo.w);
  full = false;
  aheadInHand = true;
  worker.start([this] { drawRows(0, geo.h, looked[1]); });
}

// Puts a finished picture from drawAhead() into the layer; nothing while it is still being drawn, or
// when the layer was cleared meanwhile (a whole drawing follows then).
PlanetDraw CpuGlobe::takeAhead() {
  if (!aheadInHand || worker.busy()) return {};
  aheadInHand = false;
  worker.wait();  // rethrows what the drawing threw
  if (layer.version() != drawnVersion) return {};
  auto* dst = reinterpret_cast<uint32_t*>(layer.data());
  const size_t dstStride = size_t(layer.stride()) / 4;
  for (int y = geo.discTop; y < geo.discBottom; ++y) {
    const size_t a = size_t(geo.x0[size_t(y)]), b = size_t(geo.x1[size_t(y)]), row = size_t(y) * size_t(geo.w);
    std::copy(ahead.data() + row + a, ahead.data() + row + b, dst + size_t(y) * dstStride + a);
  }
  layer.markDirty();
  drawnVersion = layer.version();
  return discDrawn();
}

CpuPlanet::CpuPlanet(Surface& layer, const PlanetOptions& opts)
    : PlanetRenderer(opts.spin), g_(std::make_unique<CpuGlobe>(layer, opts)) {}

CpuPlanet::~CpuPlanet() = default;

bool CpuPlanet::mapsIn() {
  CpuGlobe& g = *g_;
  if (g.maps) return true;
  if (g.failed || !g.loading.valid() || g.loading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  try {
    g.maps = std::make_unique<Maps>(g.loading.get());
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[zenthrak] planet disabled: %s\n", e.what());
    g.failed = true;
    return false;
  }
}

bool CpuPlanet::failed() const { return g_->failed; }

PlanetDraw CpuPlanet::render(double dt, double stageScale) {
  CpuGlobe& g = *g_;
  spin += dt / planetPeriod(g.opts);
  cloud += dt / CLOUD_PERIOD;
  if (!mapsIn()) return {};
  g.fade = std::min(1.0, g.fade + std::max(dt, 0.0) / PLANET_FADE_SECONDS);
  if (unobserved || !g.layer.cairo() || !(stageScale > 0) || !std::isfinite(stageScale)) return {};
  const bool resized = g.geo.w != g.layer.width() || g.geo.h != g.layer.height() || g.geo.scale != stageScale;
  if (g.aheadInHand && resized) {
    g.worker.wait();  // it draws with the old geometry
    g.aheadInHand = false;
  }
  PlanetDraw taken = g.takeAhead();
  if (g.aheadInHand) return {};  // the last picture is still being drawn
  if (resized) {
    g.build(stageScale);
    g.drawnVersion = 0;
  }
  const uint16_t fade = uint16_t(std::lround(g.fade * 65535));
  const double moved = std::max(std::abs(spin - g.drawnSpin), std::abs(spin + cloud - g.drawnSpin - g.drawnCloud));
  g.full = g.layer.version() != g.drawnVersion || fade != g.drawnFade;
  if (!g.full && !(moved * g.geo.pixelsPerTurn >= REDRAW_STEP)) return taken;

  const double s = spin - std::floor(spin), c = cloud - std::floor(cloud);
  const double w0 = g.maps->dayNight[0].w, wc = g.maps->clouds[0].w;
  g.frame.spin = uint32_t(uint64_t(std::llround(s * TURN)));
  double shift = c + 0.5 / w0 - 0.5 / wc;  // from the day pair's first texel to the clouds'
  shift -= std::floor(shift);
  g.frame.cloud = uint32_t(uint64_t(std::llround(shift * TURN)));
  g.frame.fade = fade;
  g.drawnSpin = spin, g.drawnCloud = cloud, g.drawnFade = fade;
  // A step ahead of the frames; a whole layer, or a globe far behind its surface (a long frame),
  // within this one, so that it never shows late by more than the step.
  if (g.opts.drawAhead && !g.full && moved * g.geo.pixelsPerTurn < CATCH_UP) {
    g.drawAhead();
    return taken;
  }
  return g.draw();
}

std::unique_ptr<CpuPlanet> createCpuPlanet(Surface& layer, const PlanetOptions& opts, const PlanetSources& sources) {
  checkPlanetOptions(opts);
  std::unique_ptr<CpuPlanet> p(new CpuPlanet(layer, opts));
  CpuGlobe& g = *p->g_;
  const bool background = opts.mapsInBackground;
  // The three maps decode on their own threads, then become mip levels.
  std::future<RgbImage> maps[3];
  for (int i = 0; i < 3; ++i)
    maps[i] = std::async(std::launch::async, [load = sources.loadImage, i, background] {
      if (background) yieldToTheGame();  // nobody waits for them: frames first
      return load(PLANET_MAPS[i]);
    });
  g.loading = std::async(std::launch::async, [day = std::move(maps[0]), night = std::move(maps[1]), clouds = std::move(maps[2]),
                                              band = visibleRows(opts), background]() mutable {
    if (background) yieldToTheGame();
    RgbImage d = day.get(), n = night.get(), c = clouds.get();
    return prepareMaps(std::move(d), std::move(n), c, band);
  });
  if (background) {
    g.fade = 0;
  } else {
    g.maps = std::make_unique<Maps>(g.loading.get());  // rethrows a map's failure
  }
  return p;
}

}  // namespace zk
