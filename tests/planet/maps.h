// Planet test helpers: a GL ES context or a clear failure, smooth synthetic maps, a CPU reference of
// the fragment program.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "planet/planet.h"
#include "platform/gpu_target.h"
#include "platform/surface.h"

namespace zk::test {

// A headless GL ES 3.0 target; the test fails with the reason when the machine cannot make one.
inline std::unique_ptr<GpuTarget> requireGpu() {
  auto gpu = createEglTarget();
  if (!gpu) ADD_FAILURE() << "no OpenGL ES 3.0 context through EGL: install Mesa's EGL and GLES drivers (./zk setup)";
  return gpu;
}

// Low-frequency maps, whole periods east-west so they wrap: texture filtering then barely moves a
// value, and each term of the program (ocean mask, city lights, clouds) sweeps through its range.
inline RgbImage syntheticMap(const std::string& path, int w = 512, int h = 256) {
  RgbImage im{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  const double TAU = 2 * M_PI;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double u = (x + 0.5) / w, v = (y + 0.5) / h;
      std::array<double, 3> c;
      if (path == PLANET_MAPS[0]) {
        c = {0.35 + 0.25 * std::sin(TAU * u), 0.40 + 0.15 * std::cos(M_PI * v), 0.55 + 0.40 * std::sin(TAU * (u + 0.3))};
      } else if (path == PLANET_MAPS[1]) {
        double l = 0.45 + 0.42 * std::sin(TAU * (u + 0.1)) * std::sin(M_PI * v);
        c = {l, 0.9 * l, 0.7 * l};
      } else {
        double k = 0.5 + 0.45 * std::sin(TAU * (u + 0.6) + 2 * v);
        c = {k, k, k};
      }
      for (int i = 0; i < 3; ++i) im.px[(size_t(y) * w + x) * 3 + i] = uint8_t(std::lround(std::clamp(c[i], 0.0, 1.0) * 255));
    }
  return im;
}

inline PlanetSources syntheticSources() {
  PlanetSources s = defaultPlanetSources();
  s.loadImage = [](const std::string& path) { return syntheticMap(path); };
  return s;
}

struct Rgba {
  double r, g, b, a;
};

// A layer pixel as premultiplied values in [0, 1], the way the program wrote it.
inline Rgba premultipliedAt(const Surface& s, int x, int y) {
  const uint8_t* p = s.data() + size_t(y) * s.stride() + size_t(x) * 4;
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, (v >> 24) / 255.0};
}

// The fragment program in double precision, with bilinear texels (repeat in s, clamp in t).
struct Reference {
  PlanetOptions opts;
  const RgbImage* maps[3];
  double spin = 0.3, cloud = 0;  // uSpin and uCloud

  struct Terms {
    double r, lit, spec, u, v, lon;  // for sorting pixels into regions
  };

  std::array<double, 3> texel(const RgbImage& im, double u, double v) const {
    double x = u * im.width - 0.5, y = v * im.height - 0.5;
    double fx = std::floor(x), fy = std::floor(y);
    double ax = x - fx, ay = y - fy;
    std::array<double, 3> out{};
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        int tx = ((int(fx) + i) % im.width + im.width) % im.width;
        int ty = std::clamp(int(fy) + j, 0, im.height - 1);
        double wgt = (i ? ax : 1 - ax) * (j ? ay : 1 - ay);
        for (int k = 0; k < 3; ++k) out[k] += wgt * im.px[(size_t(ty) * im.width + tx) * 3 + k] / 255.0;
      }
    return out;
  }

  // How many texels of the day map one pixel step spans, at most: near a pole, or where the longitude
  // jumps from +pi to -pi on the far side, the GPU reads a coarser mip level where this reference
  // reads single texels. The wrap of s alone is no jump: the samplers repeat.
  double footprint(int x, int y, int h, double scale) const {
    Terms here, right, below;
    at(x, y, h, scale, &here);
    at(x + 1, y, h, scale, &right);
    at(x, y + 1, h, scale, &below);
    double most = 0;
    for (const Terms& t : {right, below}) {
      double du = std::abs(t.u - here.u);
      most = std::max({most, std::min(du, 1 - du) * maps[0]->width, std::abs(t.v - here.v) * maps[0]->height});
      if (std::abs(t.lon - here.lon) > M_PI) most = 1e9;
    }
    return most;
  }

  static double sstep(double e0, double e1, double x) {
    double u = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return u * u * (3 - 2 * u);
  }

  // Pixel (x, y), counted from the top-left, of a layer h pixels high at scale pixels per stage unit.
  Rgba at(int x, int y, int h, double scale, Terms* terms = nullptr) const {
    // The fragment's y is h - y - 0.5 from the bottom; the program flips it back to y down.
    double px = (x + 0.5) / scale, py = (h - (h - y - 0.5)) / scale;
    Spot p = spotAt(opts, px, py);
    if (terms) *terms = {p.r, 0, 0, 0, 0, 0};
    if (p.r > 1) return shade(opts, p, {}, {}, 0, terms);
    auto uvAt = [&](double w) {
      double u = p.u + w;
      return std::array<double, 2>{u - std::floor(u), p.v};
    };
    auto uv = uvAt(spin), uvc = uvAt(spin + cloud);
    Rgba out = shade(opts, p, texel(*maps[0], uv[0], uv[1]), texel(*maps[1], uv[0], uv[1]),
                     texel(*maps[2], uvc[0], uvc[1])[0], terms);
    if (terms) terms->u = uv[0], terms->v = uv[1], terms->lon = (p.u - 0.5) * 2 * M_PI;
    return out;
  }

  // Where a stage point lies on the disc, and its map coordinates at spin 0 (u not wrapped), as the
  // fragment program has them; beyond the disc, those of the rim point in its direction.
  struct Spot {
    double dx, dy, r, n[3], u, v;
  };
  static Spot spotAt(const PlanetOptions& opts, double px, double py) {
    Spot p;
    p.dx = (px - opts.center[0]) / opts.radius, p.dy = (py - opts.center[1]) / opts.radius;
    p.r = std::hypot(p.dx, p.dy);
    if (p.r > 1) p.n[0] = p.dx / p.r, p.n[1] = -p.dy / p.r, p.n[2] = 0;
    else p.n[0] = p.dx, p.n[1] = -p.dy, p.n[2] = std::sqrt(1 - p.r * p.r);
    double c = std::cos(opts.tilt), s = std::sin(opts.tilt);
    double o[3] = {p.n[0], c * p.n[1] - s * p.n[2], s * p.n[1] + c * p.n[2]};
    p.u = std::atan2(o[0], o[2]) / (2 * M_PI) + 0.5;
    p.v = 0.5 - std::asin(std::clamp(o[1], -1.0, 1.0)) / M_PI;
    return p;
  }

  // The program's colour for a spot and its texels (0..1), clamped as the 8-bit layer clamps.
  static Rgba shade(const PlanetOptions& opts, const Spot& p, std::array<double, 3> day, std::array<double, 3> night,
                    double cl, Terms* terms = nullptr) {
    double ln = std::sqrt(opts.sun[0] * opts.sun[0] + opts.sun[1] * opts.sun[1] + opts.sun[2] * opts.sun[2]);
    double L[3] = {opts.sun[0] / ln, opts.sun[1] / ln, opts.sun[2] / ln};
    double lxy = std::hypot(L[0], L[1]), r = p.r;
    double sunSide = 0.5 + 0.5 * (p.dx / r * L[0] / lxy + -p.dy / r * L[1] / lxy);
    // The halo goes on under the rim band, where the rim fades, at its strength at r = 1.
    double halo = std::exp(-55 * std::max(r - 1, 0.0)) * (0.25 + 0.75 * sunSide);
    const double A[3] = {0.30, 0.62, 1.0};
    if (r > 1) return {std::min(A[0] * halo, 1.0), std::min(A[1] * halo, 1.0), std::min(A[2] * halo, 1.0), std::min(halo, 1.0)};
    const double* n = p.n;
    double z = n[2];
    double ndl = n[0] * L[0] + n[1] * L[1] + n[2] * L[2];
    double lit = sstep(-0.10, 0.22, ndl), diffuse = std::max(ndl, 0.0);
    double ocean = sstep(0.02, 0.12, day[2] - 0.85 * std::max(day[0], day[1]));
    double hv[3] = {L[0], L[1], L[2] + 1};
    double hl = std::sqrt(hv[0] * hv[0] + hv[1] * hv[1] + hv[2] * hv[2]);
    double spec = std::pow(std::max((n[0] * hv[0] + n[1] * hv[1] + n[2] * hv[2]) / hl, 0.0), 70) * ocean * (1 - cl) * 0.9;
    double lum = 0.3 * night[0] + 0.59 * night[1] + 0.11 * night[2];
    double lights = sstep(0.14, 0.7, lum) * 2.4 * (1 - 0.7 * cl);
    double fres = std::pow(1 - z, 2.4);
    double edge = sstep(1.0, 0.996, r);
    const double SPEC[3] = {1.0, 0.95, 0.85}, LIGHT[3] = {1.0, 0.72, 0.42}, HAZE[3] = {0.02, 0.04, 0.08},
                 WARM[3] = {1.0, 0.45, 0.2};
    Rgba out{0, 0, 0, std::max(edge, halo)};
    double* ch[3] = {&out.r, &out.g, &out.b};
    for (int k = 0; k < 3; ++k) {
      double dayCol = (day[k] + (0.95 - day[k]) * 0.9 * cl) * (0.06 + 1.15 * diffuse) + SPEC[k] * spec;
      double nightCol = 0.16 * night[k] + LIGHT[k] * lights + HAZE[k] * cl;
      double col = nightCol + (dayCol - nightCol) * lit;
      col += A[k] * fres * (0.18 + 0.9 * sstep(-0.35, 0.45, ndl));
      col += WARM[k] * 0.12 * std::exp(-18 * std::abs(ndl)) * fres;
      *ch[k] = col * edge + A[k] * halo * (1 - edge);
    }
    if (terms) terms->r = r, terms->lit = lit, terms->spec = spec;
    // The 8-bit layer clamps.
    out.r = std::min(out.r, 1.0), out.g = std::min(out.g, 1.0), out.b = std::min(out.b, 1.0), out.a = std::min(out.a, 1.0);
    return out;
  }
};

}  // namespace zk::test
