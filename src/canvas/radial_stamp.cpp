// Radial gradient fills painted from a per-placement map of where each pixel falls along the gradient.
#include "canvas/radial_stamp.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "canvas/canvas.h"
#include "canvas/clones.h"

namespace zk {

namespace {

// Cairo's conversions of stop offsets (16.16, to nearest) and stop colours (16 bits, unpremultiplied).
int32_t fixed1616(double d) { return int32_t(std::lrint(d * 65536.0)); }
uint16_t shortOf(double d) {
  d = d < 0 ? 0 : d > 1 ? 1 : d;
  return uint16_t(d * 65535.0 + 0.5);
}

// The probe: a gradient over the same circles whose colours spell out the place along it. Its 512
// intervals of 128 steps each carry their number in green and blue and the step in a red ramp; the
// ends carry colours no interval can make.
constexpr int PROBE_INTERVALS = 512, PROBE_STEP = 65536 / PROBE_INTERVALS;
constexpr int BELOW = -1, ABOVE = 65536;

cairo_pattern_t* probePattern(const double c[6]) {
  cairo_pattern_t* p = cairo_pattern_create_radial(c[0], c[1], c[2], c[3], c[4], c[5]);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 0, 2 / 255.0, 1);
  for (int k = 0; k < PROBE_INTERVALS; k++) {
    double g = (k & 255) / 255.0, b = (k >> 8) / 255.0;
    cairo_pattern_add_color_stop_rgba(p, double(k) / PROBE_INTERVALS, 0, g, b, 1);
    cairo_pattern_add_color_stop_rgba(p, double(k + 1) / PROBE_INTERVALS, 1, g, b, 1);
  }
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 1);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  return p;
}

// The place along the gradient a probe pixel spells, or INT_MIN when it spells none.
int decode(uint32_t v) {
  const int a = int(v >> 24), r = int(v >> 16) & 255, g = int(v >> 8) & 255, b = int(v) & 255;
  if (a != 255) return INT_MIN;
  if (r == 255) return g == 0 && b == 2 ? BELOW : g == 255 && b == 255 ? ABOVE : INT_MIN;
  if (b > 1) return INT_MIN;
  // The red ramp rises by 255/128 a step: the nearest step is the one (ties cannot happen).
  int d = int(std::lround(r * double(PROBE_STEP) / 255));
  if (d >= PROBE_STEP || std::abs(255.0 * d / PROBE_STEP - r) > 0.75) return INT_MIN;
  return (g + 256 * b) * PROBE_STEP + d;
}

// The gradient walker's line for one interval between stops.
struct Coeffs {
  float as, ab, rs, rb, gs, gb, bs, bb;
};

}  // namespace

namespace {

// Headers fill only part of their element: compare field by field.
bool samePath(const std::vector<cairo_path_data_t>& a, const std::vector<cairo_path_data_t>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i += size_t(a[i].header.length)) {
    if (a[i].header.type != b[i].header.type || a[i].header.length != b[i].header.length || a[i].header.length < 1)
      return false;
    for (int k = 1; k < a[i].header.length; k++)
      if (a[i + k].point.x != b[i + k].point.x || a[i + k].point.y != b[i + k].point.y) return false;
  }
  return true;
}

}  // namespace

bool RadialStamp::sameKey(const Canvas& c, const double circles[6]) const {
  return state_ != State::unbuilt && w_ == c.width_ && h_ == c.height_ &&
         std::memcmp(&ctm_, &c.ctm_, sizeof ctm_) == 0 && std::equal(circles, circles + 6, circles_) &&
         samePath(path_, c.path_);
}

void RadialStamp::build(Canvas& c, const double circles[6]) {
  state_ = State::slow;
  checks_ = 2;
  w_ = c.width_, h_ = c.height_;
  ctm_ = c.ctm_;
  std::copy(circles, circles + 6, circles_);
  path_ = c.path_;
  index_.clear(), at_.clear(), cover_.clear(), groupXs_.clear();
  if (w_ <= 0 || h_ <= 0) return;

  // How much of each pixel the path covers, as Cairo's rasteriser has it.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w_, h_);
  cairo_t* mc = cairo_create(mask);
  c.appendPathTo(mc);
  double x0, y0, x1, y1;
  cairo_identity_matrix(mc);
  cairo_fill_extents(mc, &x0, &y0, &x1, &y1);
  cairo_set_source_rgb(mc, 1, 1, 1);
  cairo_fill(mc);
  cairo_surface_flush(mask);

  // The probe, over the same whole pixels as the fill, so that Cairo places the gradient the same way.
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w_, h_);
  cairo_t* pc = cairo_create(probe);
  cairo_pattern_t* pat = probePattern(circles);
  cairo_set_matrix(pc, &ctm_);
  cairo_set_source(pc, pat);
  cairo_identity_matrix(pc);
  x0 = std::floor(x0), y0 = std::floor(y0);
  cairo_rectangle(pc, x0, y0, std::ceil(x1) - x0, std::ceil(y1) - y0);
  cairo_fill(pc);
  cairo_surface_flush(probe);

  const int stride = stride_ = cairo_image_surface_get_stride(probe) / 4;
  bool ok = cairo_status(mc) == CAIRO_STATUS_SUCCESS && cairo_status(pc) == CAIRO_STATUS_SUCCESS;
  for (int y = 0; ok && y < h_; y++) {
    const uint8_t* m = cairo_image_surface_get_data(mask) + y * cairo_image_surface_get_stride(mask);
    const uint32_t* p = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(probe)) + y * stride;
    for (int x = 0; x < w_; x++) {
      if (!m[x]) continue;
      if (p[x] == 0) continue;  // on no circle of the gradient: left transparent
      int at = decode(p[x]);
      if (at == INT_MIN) {
        ok = false;
        break;
      }
      index_.push_back(y * stride + x);
      at_.push_back(at);
      cover_.push_back(m[x]);
    }
  }
  cairo_pattern_destroy(pat);
  cairo_destroy(pc);
  cairo_surface_destroy(probe);
  cairo_destroy(mc);
  cairo_surface_destroy(mask);
  if (ok) state_ = State::fast;
}

int RadialStamp::stopsOf(const Canvas& c, Stop* out) const {
  const Gradient& g = c.fillStyle.gradient;
  const float alpha = c.alpha();
  float offsets[Gradient::MAX_STOPS];
  int n = 0;
  for (int i = 0; i < g.stopCount() && i < Gradient::MAX_STOPS; i++) {
    // Cairo keeps stops sorted by offset, a new one after those at its offset.
    const float off = g.stopOffset(i);
    const Color& col = g.stopColor(i);
    int at = n;
    while (at > 0 && offsets[at - 1] > off) at--;
    std::copy_backward(out + at, out + n, out + n + 1);
    std::copy_backward(offsets + at, offsets + n, offsets + n + 1);
    out[at] = {fixed1616(off), shortOf(col.r), shortOf(col.g), shortOf(col.b), shortOf(double(col.a * alpha))};
    offsets[at] = off;
    n++;
  }
  return n;
}

void RadialStamp::group(const Stop* stops, int n) {
  groupXs_.assign(n, 0);
  for (int i = 0; i < n; i++) groupXs_[size_t(i)] = stops[i].x;
  // Interval k holds the places before stop k and at or past stop k - 1; interval n, those past the last.
  auto interval = [&](int32_t at) {
    int k = 0;
    while (k < n && !(at < stops[k].x)) k++;
    return k;
  };
  std::vector<int> count(size_t(n) + 2, 0);
  for (int32_t at : at_) count[size_t(interval(at)) + 1]++;
  for (int k = 0; k <= n; k++) count[size_t(k) + 1] += count[size_t(k)];
  segStart_ = count;
  std::vector<int32_t> index(index_.size()), at(at_.size());
  std::vector<uint8_t> cover(cover_.size());
  for (size_t i = 0; i < at_.size(); i++) {
    int k = interval(at_[i]);
    size_t to = size_t(count[size_t(k)]++);
    index[to] = index_[i], at[to] = at_[i], cover[to] = cover_[i];
  }
  index_.swap(index), at_.swap(at), cover_.swap(cover);
}

namespace {

// The pixel library's gradient walker for interval k (its ends padded with the end stops): the same float
// operations in the same order, so the same bytes come out.
Coeffs coeffsFor(const RadialStamp::Stop* st, int n, int k) {
  const int64_t lx64 = k == 0 ? INT32_MIN : st[k - 1].x, rx64 = k == n ? INT32_MAX : st[k].x;
  const RadialStamp::Stop& l = st[k == 0 ? 0 : k - 1];
  const RadialStamp::Stop& r = st[k == n ? n - 1 : k];
  const float la = l.a * (1.0f / 257.0f), lr = l.r * (1.0f / 257.0f), lg = l.g * (1.0f / 257.0f),
              lb = l.b * (1.0f / 257.0f);
  const float ra = r.a * (1.0f / 257.0f), rr = r.r * (1.0f / 257.0f), rg = r.g * (1.0f / 257.0f),
              rb = r.b * (1.0f / 257.0f);
  const float lx = float(lx64) * (1.0f / 65536.0f), rx = float(rx64) * (1.0f / 65536.0f);
  Coeffs c;
  const float w = rx - lx;
  if ((-FLT_MIN < w && w < FLT_MIN) || lx64 == INT32_MIN || rx64 == INT32_MAX) {
    c.as = c.rs = c.gs = c.bs = 0.0f;
    c.ab = (la + ra) / 510.0f, c.rb = (lr + rr) / 510.0f, c.gb = (lg + rg) / 510.0f, c.bb = (lb + rb) / 510.0f;
  } else {
    const float wr = 1.0f / w;
    c.ab = (la * rx - ra * lx) * wr * (1.0f / 255.0f);
    c.rb = (lr * rx - rr * lx) * wr * (1.0f / 255.0f);
    c.gb = (lg * rx - rg * lx) * wr * (1.0f / 255.0f);
    c.bb = (lb * rx - rb * lx) * wr * (1.0f / 255.0f);
    c.as = (ra - la) * wr * (1.0f / 255.0f);
    c.rs = (rr - lr) * wr * (1.0f / 255.0f);
    c.gs = (rg - lg) * wr * (1.0f / 255.0f);
    c.bs = (rb - lb) * wr * (1.0f / 255.0f);
  }
  return c;
}

// One interval's pixels: the walker's colour, then scaled by coverage as the compositor's "in" does.
ZK_CLONES void shade(const Coeffs k, const int32_t* at, const uint8_t* cover, uint32_t* out, int n) {
  for (int i = 0; i < n; i++) {
    const float y = float(at[i]) * (1.0f / 65536.0f);
    const float fa = 255.f * (k.as * y + k.ab);
    const float fr = fa * (k.rs * y + k.rb), fg = fa * (k.gs * y + k.gb), fb = fa * (k.bs * y + k.bb);
    const uint32_t a = uint32_t(int32_t(fa + .5f)) & 255, r = uint32_t(int32_t(fr + .5f)) & 255,
                   g = uint32_t(int32_t(fg + .5f)) & 255, b = uint32_t(int32_t(fb + .5f)) & 255;
    // Written out: helpers stop inlining under the clones' options.
    const uint32_t m = cover[i];
    const uint32_t ta = a * m + 0x80, tr = r * m + 0x80, tg = g * m + 0x80, tb = b * m + 0x80;
    out[i] = ((ta + (ta >> 8)) >> 8) << 24 | ((tr + (tr >> 8)) >> 8) << 16 | ((tg + (tg >> 8)) >> 8) << 8 |
             ((tb + (tb >> 8)) >> 8);
  }
}

}  // namespace

void RadialStamp::paint(const Stop* stops, int n, uint32_t* px) {
  if (groupXs_.size() != size_t(n) ||
      !std::equal(groupXs_.begin(), groupXs_.end(), stops, [](int32_t x, const Stop& s) { return x == s.x; }))
    group(stops, n);
  row_.resize(at_.size());
  for (int k = 0; k <= n; k++) {
    const int from = segStart_[size_t(k)], to = segStart_[size_t(k) + 1];
    if (from < to) shade(coeffsFor(stops, n, k), &at_[size_t(from)], &cover_[size_t(from)], &row_[size_t(from)], to - from);
  }
  for (size_t i = 0; i < row_.size(); i++) px[index_[i]] = row_[i];
}

bool RadialStamp::fill(Canvas& c, bool mayBuild) {
  const Paint& f = c.fillStyle;
  double circles[6];
  const bool plain = f.isGradient && f.gradient.radialCircles(circles) && f.gradient.stopCount() >= 2 && c.argb_ &&
                     !c.singular_ && !c.path_.empty() && !c.shadowOn() && c.alpha() > 0 &&
                     c.globalCompositeOperation == Composite::sourceOver && !c.clipComplex_ && c.clipX0_ <= 0 &&
                     c.clipY0_ <= 0 && c.clipX1_ >= c.width_ && c.clipY1_ >= c.height_;
  if (!plain) return c.fill(), false;
  bool built = false;
  if (!sameKey(c, circles)) {
    if (!mayBuild) return c.fill(), false;
    build(c, circles);
    built = true;
  }
  Stop stops[Gradient::MAX_STOPS];
  const int n = stopsOf(c, stops);
  // One colour throughout is painted by Cairo as a plain colour, not through the walker.
  bool oneColour = true;
  for (int i = 1; i < n; i++)
    oneColour = oneColour && stops[i].r == stops[0].r && stops[i].g == stops[0].g && stops[i].b == stops[0].b &&
                stops[i].a == stops[0].a;
  cairo_surface_t* target = c.target_;
  const int stride = cairo_image_surface_get_stride(target) / 4;
  if (state_ != State::fast || oneColour || stride != stride_) return c.fill(), built;

  c.settle();
  cairo_surface_flush(target);
  uint32_t* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(target));
  if (checks_ > 0) {
    // Compare with Cairo's own paint, which stays in the target.
    std::vector<uint32_t> mine(size_t(stride) * size_t(h_), 0);
    paint(stops, n, mine.data());
    c.fill();
    cairo_surface_flush(target);
    for (int y = 0; y < h_ && state_ == State::fast; y++)
      if (std::memcmp(px + size_t(y) * stride, mine.data() + size_t(y) * stride, size_t(w_) * 4) != 0)
        state_ = State::slow;
    checks_--;
    return built;
  }
  if (c.tracking()) c.touch(c.pathBox());
  paint(stops, n, px);
  cairo_surface_mark_dirty(target);
  return built;
}

}  // namespace zk
