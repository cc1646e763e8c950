// The canvas context over Cairo: our own path record, state stack, shadows and text runs.
#include "canvas/canvas.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "canvas/blur.h"

namespace zk {

namespace {

constexpr double TAU = 2 * M_PI;

bool finite(double a) { return std::isfinite(a); }
template <class... T>
bool finite(double a, T... rest) {
  return std::isfinite(a) && finite(rest...);
}

// Largest stretch of the transform's linear part (for pen widths and arc precision).
double maxScale(const cairo_matrix_t& m) {
  return std::sqrt(std::max(m.xx * m.xx + m.yx * m.yx, m.xy * m.xy + m.yy * m.yy));
}

const cairo_font_options_t* fontOptions() {
  static cairo_font_options_t* o = [] {
    cairo_font_options_t* f = cairo_font_options_create();
    cairo_font_options_set_antialias(f, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(f, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(f, CAIRO_HINT_METRICS_OFF);  // HarfBuzz places the glyphs
    return f;
  }();
  return o;
}

// Scaled fonts kept referenced per face, size and transform (Cairo keeps only a few unreferenced ones).
cairo_scaled_font_t* scaledFont(cairo_font_face_t* face, double size, const cairo_matrix_t& ctm) {
  struct Key {
    cairo_font_face_t* face;
    double size, xx, yx, xy, yy;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      size_t h = std::hash<const void*>{}(k.face);
      for (double d : {k.size, k.xx, k.yx, k.xy, k.yy}) h = h * 1000003u ^ std::hash<double>{}(d);
      return h;
    }
  };
  struct Cache {
    std::unordered_map<Key, cairo_scaled_font_t*, KeyHash> map;
    ~Cache() {
      for (auto& [k, f] : map) cairo_scaled_font_destroy(f);
    }
  };
  thread_local Cache cache;
  Key key{face, size, ctm.xx, ctm.yx, ctm.xy, ctm.yy};
  if (auto it = cache.map.find(key); it != cache.map.end()) return it->second;
  if (cache.map.size() >= 512) {
    for (auto& [k, f] : cache.map) cairo_scaled_font_destroy(f);
    cache.map.clear();
  }
  cairo_matrix_t fm, dm = {ctm.xx, ctm.yx, ctm.xy, ctm.yy, 0, 0};
  cairo_matrix_init_scale(&fm, size, size);
  cairo_scaled_font_t* f = cairo_scaled_font_create(face, &fm, &dm, fontOptions());
  // A font Cairo could not make draws no text: never keep one.
  if (cairo_status_t st = cairo_scaled_font_status(f); st != CAIRO_STATUS_SUCCESS) {
    cairo_scaled_font_destroy(f);
    throw std::runtime_error(std::string("cannot set up a font: ") + cairo_status_to_string(st));
  }
  cache.map.emplace(key, f);
  return f;
}

cairo_operator_t cairoOp(Composite c) { return c == Composite::lighter ? CAIRO_OPERATOR_ADD : CAIRO_OPERATOR_OVER; }

// Pixels x0..x1 of target row y (at `row`) from an image placed at (dx, dy) on the target.
void copyRow(uint8_t* row, int y, int x0, int x1, const Raster& img, int dx, int dy) {
  std::memcpy(row + size_t(x0) * 4, img.data() + size_t(y - dy) * size_t(img.stride()) + size_t(x0 - dx) * 4,
              size_t(x1 - x0) * 4);
}

}  // namespace

// ---- life and state ----

Canvas::Canvas(cairo_surface_t* target)
    : target_(cairo_surface_reference(target)),
      cr_(cairo_create(target)),
      width_(cairo_image_surface_get_width(target)),
      height_(cairo_image_surface_get_height(target)),
      argb_(cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
            cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32) {
  // Cairo draws nothing, and says nothing, on a surface or context it could not make.
  if (cairo_status_t st = cairo_status(cr_); st != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr_);
    cairo_surface_destroy(target_);
    throw std::runtime_error(std::string("cannot draw: ") + cairo_status_to_string(st));
  }
  changed_.forget();  // nothing changed yet: what the canvas knows nothing of is in drawn_
  path_.reserve(256);
  glyphs_.reserve(256);
  stack_.reserve(16);
}

Canvas::~Canvas() {
  if (scratchCr_) cairo_destroy(scratchCr_);
  if (scratch_) cairo_surface_destroy(scratch_);
  cairo_destroy(cr_);
  cairo_surface_destroy(target_);
}

void Canvas::reset() {
  while (!stack_.empty()) restore();
  static_cast<CanvasState&>(*this) = CanvasState();
  cairo_reset_clip(cr_);
  cairo_identity_matrix(cr_);
  beginPath();
}

void Canvas::defaultStyles() {
  const int x0 = clipX0_, y0 = clipY0_, x1 = clipX1_, y1 = clipY1_;
  const bool complex = clipComplex_;
  static_cast<CanvasState&>(*this) = CanvasState();
  clipX0_ = x0, clipY0_ = y0, clipX1_ = x1, clipY1_ = y1, clipComplex_ = complex;
  cairo_identity_matrix(cr_);
}

void Canvas::save() {
  stack_.push_back(*this);
  cairo_save(cr_);
}

void Canvas::restore() {
  if (stack_.empty()) return;  // an unmatched restore does nothing
  cairo_restore(cr_);
  static_cast<CanvasState&>(*this) = stack_.back();
  stack_.pop_back();
}

float Canvas::alpha() const {
  // Values outside 0..1 are ignored by the canvas; here they clamp, and NaN means opaque.
  return std::isnan(globalAlpha) ? 1.0f : float(std::clamp(globalAlpha, 0.0, 1.0));
}

// ---- transform ----

bool Canvas::applyMatrix(const cairo_matrix_t& m) {
  double det = m.xx * m.yy - m.yx * m.xy;
  if (!finite(m.xx, m.yx, m.xy, m.yy, m.x0, m.y0) || det == 0 || !std::isfinite(1 / det)) {
    singular_ = true;  // Cairo's context would break for good on such a matrix: keep it away
    return false;
  }
  singular_ = false;
  ctm_ = m;
  cairo_set_matrix(cr_, &ctm_);
  return true;
}

void Canvas::translate(double x, double y) {
  if (singular_ || !finite(x, y)) return;
  cairo_matrix_t m = ctm_;
  cairo_matrix_translate(&m, x, y);
  applyMatrix(m);
}

void Canvas::scale(double x, double y) {
  if (singular_ || !finite(x, y)) return;
  cairo_matrix_t m = ctm_;
  cairo_matrix_scale(&m, x, y);
  applyMatrix(m);
}

void Canvas::rotate(double angle) {
  if (singular_ || !finite(angle)) return;
  cairo_matrix_t m = ctm_;
  cairo_matrix_rotate(&m, angle);
  applyMatrix(m);
}

void Canvas::transform(double a, double b, double c, double d, double e, double f) {
  if (singular_ || !finite(a, b, c, d, e, f)) return;
  cairo_matrix_t t = {a, b, c, d, e, f}, m;
  cairo_matrix_multiply(&m, &t, &ctm_);
  applyMatrix(m);
}

void Canvas::setTransform(double a, double b, double c, double d, double e, double f) {
  if (!finite(a, b, c, d, e, f)) return;
  applyMatrix({a, b, c, d, e, f});
}

void Canvas::resetTransform() { applyMatrix({1, 0, 0, 1, 0, 0}); }

// ---- paths ----

void Canvas::addPoint(cairo_path_data_type_t type, int points, const double* xy) {
  cairo_path_data_t h;
  h.header.type = type;
  h.header.length = points + 1;
  path_.push_back(h);
  for (int i = 0; i < points; i++) {
    cairo_path_data_t p;
    p.point.x = xy[2 * i];
    p.point.y = xy[2 * i + 1];
    path_.push_back(p);
  }
}

void Canvas::beginPath() {
  path_.clear();
  hasSub_ = false;
}

void Canvas::moveTo(double x, double y) {
  if (singular_ || !finite(x, y)) return;
  toDevice(x, y);
  double p[2] = {x, y};
  addPoint(CAIRO_PATH_MOVE_TO, 1, p);
  subX_ = curX_ = x, subY_ = curY_ = y;
  hasSub_ = true;
}

void Canvas::lineTo(double x, double y) {
  if (singular_ || !finite(x, y)) return;
  if (!hasSub_) return moveTo(x, y);
  toDevice(x, y);
  double p[2] = {x, y};
  addPoint(CAIRO_PATH_LINE_TO, 1, p);
  curX_ = x, curY_ = y;
}

void Canvas::bezierCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  if (singular_ || !finite(c1x, c1y, c2x, c2y, x, y)) return;
  if (!hasSub_) moveTo(c1x, c1y);
  double p[6] = {c1x, c1y, c2x, c2y, x, y};
  for (int i = 0; i < 3; i++) toDevice(p[2 * i], p[2 * i + 1]);
  addPoint(CAIRO_PATH_CURVE_TO, 3, p);
  curX_ = p[4], curY_ = p[5];
}

void Canvas::quadraticCurveTo(double cx, double cy, double x, double y) {
  if (singular_ || !finite(cx, cy, x, y)) return;
  if (!hasSub_) moveTo(cx, cy);
  toDevice(cx, cy);
  toDevice(x, y);
  // The same curve as a cubic: control points two thirds of the way towards the quadratic's.
  double p[6] = {curX_ + 2.0 / 3 * (cx - curX_), curY_ + 2.0 / 3 * (cy - curY_),
                 x + 2.0 / 3 * (cx - x),         y + 2.0 / 3 * (cy - y), x, y};
  addPoint(CAIRO_PATH_CURVE_TO, 3, p);
  curX_ = x, curY_ = y;
}

void Canvas::arcPath(double x, double y, double rx, double ry, double rot, double a0, double a1, bool ccw) {
  if (singular_ || !finite(x, y, rx, ry, rot, a0, a1) || rx < 0 || ry < 0) return;
  // Sweep: a full turn or more is one full turn; an end behind the start in the drawing direction goes
  // round to it, and a whole number of turns that way is a full circle (arc(x, y, r, 0, 2π, true)).
  double d = ccw ? a0 - a1 : a1 - a0;
  double sweep = d >= TAU ? TAU : d >= 0 ? d : TAU - std::fmod(-d, TAU);
  if (ccw) sweep = -sweep;
  double cr = std::cos(rot), sr = std::sin(rot);
  auto at = [&](double t, double& px, double& py) {
    double ex = rx * std::cos(t), ey = ry * std::sin(t);
    px = x + ex * cr - ey * sr;
    py = y + ex * sr + ey * cr;
  };
  double sx, sy;
  at(a0, sx, sy);
  if (hasSub_) lineTo(sx, sy);
  else moveTo(sx, sy);
  if (sweep == 0 || (rx == 0 && ry == 0)) return;
  // Cubic segments: a quarter turn each for small radii, finer for large ones (error under 0.05 px).
  double rd = std::max(rx, ry) * maxScale(ctm_);
  double maxSeg = rd < 180 ? M_PI / 2 : rd < 10000 ? M_PI / 4 : M_PI / 16;
  int n = std::max(1, int(std::ceil(std::abs(sweep) / maxSeg - 1e-9)));
  double step = sweep / n, k = 4.0 / 3 * std::tan(step / 4);
  double t0 = a0;
  for (int i = 0; i < n; i++) {
    double t1 = a0 + step * (i + 1);
    // Tangents of the ellipse at both ends, in its own frame, then rotated.
    double d0x = -rx * std::sin(t0) * k, d0y = ry * std::cos(t0) * k;
    double d1x = -rx * std::sin(t1) * k, d1y = ry * std::cos(t1) * k;
    double p0x, p0y, p3x, p3y;
    at(t0, p0x, p0y);
    at(t1, p3x, p3y);
    double p[6] = {p0x + d0x * cr - d0y * sr, p0y + d0x * sr + d0y * cr,
                   p3x - d1x * cr + d1y * sr, p3y - d1x * sr - d1y * cr, p3x, p3y};
    for (int j = 0; j < 3; j++) toDevice(p[2 * j], p[2 * j + 1]);
    addPoint(CAIRO_PATH_CURVE_TO, 3, p);
    curX_ = p[4], curY_ = p[5];
    t0 = t1;
  }
}

void Canvas::arc(double x, double y, double r, double start, double end, bool ccw) {
  arcPath(x, y, r, r, 0, start, end, ccw);
}

void Canvas::ellipse(double x, double y, double rx, double ry, double rotation, double start, double end,
                     bool ccw) {
  arcPath(x, y, rx, ry, rotation, start, end, ccw);
}

void Canvas::rect(double x, double y, double w, double h) {
  if (singular_ || !finite(x, y, w, h)) return;
  moveTo(x, y);
  lineTo(x + w, y);
  lineTo(x + w, y + h);
  lineTo(x, y + h);
  closePath();
}

void Canvas::rrect(double x, double y, double w, double h, double r) {
  if (singular_ || !finite(x, y, w, h, r)) return;
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  // One radius on every corner: where two would overlap along a side, all shrink together.
  if (r > 0) r *= std::min(1.0, std::min(w, h) / (2 * r));
  if (!(r > 0)) return rect(x, y, w, h);
  moveTo(x + r, y);
  arc(x + w - r, y + r, r, -M_PI / 2, 0);
  arc(x + w - r, y + h - r, r, 0, M_PI / 2);
  arc(x + r, y + h - r, r, M_PI / 2, M_PI);
  arc(x + r, y + r, r, M_PI, 1.5 * M_PI);
  closePath();
}

void Canvas::closePath() {
  if (!hasSub_) return;
  addPoint(CAIRO_PATH_CLOSE_PATH, 0, nullptr);
  curX_ = subX_, curY_ = subY_;
}

void Canvas::appendPathTo(cairo_t* c) const {
  // The record is in pixels: append it untransformed, then put the transform back for pens and sources.
  cairo_new_path(c);
  cairo_identity_matrix(c);
  cairo_path_t p = {CAIRO_STATUS_SUCCESS, const_cast<cairo_path_data_t*>(path_.data()), int(path_.size())};
  cairo_append_path(c, &p);
  cairo_set_matrix(c, &ctm_);
}

Canvas::Box Canvas::pathBox() const {
  Box b{1e300, 1e300, -1e300, -1e300};
  for (size_t i = 0; i < path_.size(); i += path_[i].header.length)
    for (int k = 1; k < path_[i].header.length; k++) {
      const auto& p = path_[i + k].point;
      b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
      b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
    }
  return b;
}

Canvas::Box Canvas::userRectBox(double x, double y, double w, double h) const {
  double xs[4] = {x, x + w, x, x + w}, ys[4] = {y, y, y + h, y + h};
  Box b{1e300, 1e300, -1e300, -1e300};
  for (int i = 0; i < 4; i++) {
    toDevice(xs[i], ys[i]);
    b.x0 = std::min(b.x0, xs[i]), b.y0 = std::min(b.y0, ys[i]);
    b.x1 = std::max(b.x1, xs[i]), b.y1 = std::max(b.y1, ys[i]);
  }
  return b;
}

// ---- styles ----

bool Canvas::setSource(cairo_t* c, const Paint& p, float a) const {
  if (!p.isGradient) {
    double ca = p.color.a * a;
    if (ca <= 0) return false;
    cairo_set_source_rgba(c, p.color.r, p.color.g, p.color.b, ca);
    return true;
  }
  if (a <= 0) return false;
  cairo_pattern_t* pat = p.gradient.pattern(a);
  if (!pat) return false;
  cairo_set_source(c, pat);  // right before painting: the pattern takes the transform current now
  return true;
}

void Canvas::setOperator(cairo_t* c) const { cairo_set_operator(c, cairoOp(globalCompositeOperation)); }

void Canvas::applyStroke(cairo_t* c) const {
  cairo_set_line_width(c, lineWidth > 0 && std::isfinite(lineWidth) ? lineWidth : 1);
  cairo_set_line_cap(c, lineCap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                        : lineCap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(c, lineJoin == LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                         : lineJoin == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                       : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(c, miterLimit > 0 && std::isfinite(miterLimit) ? miterLimit : 10);
  double total = 0;
  for (int i = 0; i < dashCount_; i++) total += dash_[i];
  // An all-zero dash list would put Cairo's context in a permanent error state: draw solid.
  if (total > 0) cairo_set_dash(c, dash_, dashCount_, std::isfinite(lineDashOffset) ? lineDashOffset : 0);
  else cairo_set_dash(c, nullptr, 0, 0);
}

void Canvas::setLineDash(const double* s, int n) {
  if (n < 0 || 2 * n > MAX_DASH) return;
  for (int i = 0; i < n; i++)
    if (!(s[i] >= 0) || !std::isfinite(s[i])) return;  // the canvas ignores such lists
  int m = n % 2 ? 2 * n : n;                            // an odd list is repeated once
  for (int i = 0; i < m; i++) dash_[i] = s[i % n];
  dashCount_ = m;
}

// ---- shadows ----

bool Canvas::shadowOn() const {
  return shadowColor.value.a > 0 && (shadowBlur > 0 || shadowOffsetX != 0 || shadowOffsetY != 0) &&
         finite(shadowBlur, shadowOffsetX, shadowOffsetY);
}

void Canvas::touch(Box b) {
  if (!finite(b.x0, b.y0, b.x1, b.y1)) {
    drawn_.all = true;
    return;
  }
  // A pixel of antialiasing beyond the edges, and one for rounding.
  auto clampTo = [](double v, int hi) { return int(std::clamp(v, 0.0, double(hi))); };
  PixelBox p{clampTo(std::floor(b.x0) - 2, width_), clampTo(std::floor(b.y0) - 2, height_),
             clampTo(std::ceil(b.x1) + 2, width_), clampTo(std::ceil(b.y1) + 2, height_)};
  drawn_.add(p, height_);
}

const Canvas::Drawn& Canvas::changed() {
  changed_.add(drawn_, height_);
  return changed_;
}

Canvas::Drawn Canvas::takeDrawn() {
  Drawn d = drawn_;
  drawn_.forget();
  return d;
}

void Canvas::clearDrawn(bool whole) {
  settle();
  std::swap(owed_, drawn_);  // no allocation: the two keep their rows
  drawn_.forget();
  owed_.all = owed_.all || whole;
  owedBase_ = owed_.all ? Base{} : base_;
  base_ = Base{};
  owing_ = !owed_.empty() || owedBase_.raster != 0;
}

void Canvas::clearPixels(int x0, int y0, int x1, int y1) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width_), y1 = std::min(y1, height_);
  if (x0 >= x1 || y0 >= y1) return;
  cairo_save(cr_);  // whatever the clip
  cairo_reset_clip(cr_);
  cairo_identity_matrix(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void Canvas::undoOwed(PixelBox keep, const Raster* img, int dx, int dy) {
  owing_ = false;
  if (owedBase_.raster) owed_.add(owedBase_.box, height_);
  owedBase_ = Base{};
  if (owed_.all) {
    owed_.all = false;
    owed_.add({0, 0, width_, height_}, height_);
  }
  changed_.add(owed_, height_);  // cleared, or the base copied back
  if (owed_.empty()) return;
  if (!argb_) {  // a rare target: its rows' extent, through Cairo
    int x0 = width_, x1 = 0;
    for (int y = owed_.y0; y < owed_.y1; y++) {
      const Drawn::Span& s = owed_.rows[size_t(y)];
      if (s.x0 < s.x1) x0 = std::min(x0, s.x0), x1 = std::max(x1, s.x1);
    }
    clearPixels(x0, owed_.y0, x1, owed_.y1);
    return;
  }
  if (img) img->flush();
  cairo_surface_flush(target_);
  const size_t stride = size_t(cairo_image_surface_get_stride(target_));
  uint8_t* const px = cairo_image_surface_get_data(target_);
  int x0 = width_, x1 = 0;
  for (int y = owed_.y0; y < owed_.y1; y++) {
    const Drawn::Span s = owed_.rows[size_t(y)];
    if (s.x0 >= s.x1) continue;
    x0 = std::min(x0, s.x0), x1 = std::max(x1, s.x1);
    uint8_t* row = px + size_t(y) * stride;
    if (y < keep.y0 || y >= keep.y1 || s.x1 <= keep.x0 || s.x0 >= keep.x1) {
      std::memset(row + size_t(s.x0) * 4, 0, size_t(s.x1 - s.x0) * 4);
      continue;
    }
    const int k0 = std::max(s.x0, keep.x0), k1 = std::min(s.x1, keep.x1);
    if (s.x0 < k0) std::memset(row + size_t(s.x0) * 4, 0, size_t(k0 - s.x0) * 4);
    if (k1 < s.x1) std::memset(row + size_t(k1) * 4, 0, size_t(s.x1 - k1) * 4);
    if (img && k0 < k1) copyRow(row, y, k0, k1, *img, dx, dy);
  }
  if (x0 < x1) cairo_surface_mark_dirty_rectangle(target_, x0, owed_.y0, x1 - x0, owed_.y1 - owed_.y0);
}

bool Canvas::takeBase(const Raster& img, int dx, int dy, PixelBox box) {
  const Base now{img.id(), img.changes(), dx, dy, box};
  ++changes_;  // the copy-back below settles nothing
  // The same image in the same place as under last frame's drawing: only that drawing is undone.
  const bool same = argb_ && img.data() && now == owedBase_;
  if (same) owedBase_ = Base{};
  else changed_.add(box, height_);  // the caller copies it whole
  undoOwed(box, same ? &img : nullptr, dx, dy);
  base_ = now;  // not noted as drawn: the next clear hands it on as the base
  return same;
}

void Canvas::replaceWith(const Raster& img, int dx, int dy) {
  if (!owing_) clearDrawn();  // what was drawn before goes as well
  const PixelBox box{std::clamp(dx, 0, width_), std::clamp(dy, 0, height_), std::clamp(dx + img.width(), 0, width_),
                     std::clamp(dy + img.height(), 0, height_)};
  if (box.x0 >= box.x1 || box.y0 >= box.y1) return settle();
  if (takeBase(img, dx, dy, box)) return;
  if (!argb_ || !img.data()) {
    cairo_save(cr_);
    cairo_reset_clip(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr_, img.surface(), dx, dy);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    cairo_fill(cr_);
    cairo_restore(cr_);
    return;
  }
  img.flush();
  cairo_surface_flush(target_);
  const size_t stride = size_t(cairo_image_surface_get_stride(target_));
  for (int y = box.y0; y < box.y1; y++)
    copyRow(cairo_image_surface_get_data(target_) + size_t(y) * stride, y, box.x0, box.x1, img, dx, dy);
  cairo_surface_mark_dirty_rectangle(target_, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
}

bool Canvas::holdsBase(const Raster& img, int dx, int dy) const {
  return base_.raster == img.id() && base_.changes == img.changes() && base_.dx == dx && base_.dy == dy;
}

bool Canvas::drewIn(const Drawn& where) const {
  if (drawn_.all || where.all) return true;
  const int y0 = std::max(drawn_.y0, where.y0), y1 = std::min(drawn_.y1, where.y1);
  for (int y = y0; y < y1; y++) {
    const Drawn::Span a = drawn_.rows[size_t(y)], b = where.rows[size_t(y)];
    if (a.x0 < a.x1 && b.x0 < b.x1 && a.x0 < b.x1 && b.x0 < a.x1) return true;
  }
  return false;
}

bool Canvas::copySpans(const Raster& img, const Drawn& where) {
  if (!argb_ || where.all || !img.data() || img.width() != width_ || img.height() != height_) return false;
  settle();
  if (where.empty()) return true;
  img.flush();
  cairo_surface_flush(target_);
  const size_t stride = size_t(cairo_image_surface_get_stride(target_));
  int x0 = width_, x1 = 0;
  for (int y = where.y0; y < where.y1; y++) {
    const Drawn::Span sp = where.rows[size_t(y)];
    if (sp.x0 >= sp.x1) continue;
    copyRow(cairo_image_surface_get_data(target_) + size_t(y) * stride, y, sp.x0, sp.x1, img, 0, 0);
    if (tracking()) drawn_.add({sp.x0, y, sp.x1, y + 1}, height_);
    x0 = std::min(x0, sp.x0), x1 = std::max(x1, sp.x1);
  }
  if (x0 < x1) cairo_surface_mark_dirty_rectangle(target_, x0, where.y0, x1 - x0, where.y1 - where.y0);
  return true;
}

void Canvas::aboutToWrite(PixelBox b) {
  settle();
  if (tracking())
    drawn_.add({std::clamp(b.x0, 0, width_), std::clamp(b.y0, 0, height_), std::clamp(b.x1, 0, width_),
                std::clamp(b.y1, 0, height_)},
               height_);
}

void Canvas::settle() {
  ++changes_;  // every drawing settles first
  check();
  if (owing_) undoOwed({0, 0, 0, 0}, nullptr, 0, 0);
}

void Canvas::check() {
  if (cairo_status(cr_) != CAIRO_STATUS_NO_MEMORY) return;
  if (cairo_t* fresh = cairo_create(target_); cairo_status(fresh) == CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr_);
    cr_ = fresh;
    stack_.clear();
    static_cast<CanvasState&>(*this) = CanvasState();
  } else {
    cairo_destroy(fresh);
  }
  throw std::runtime_error("cannot draw: out of memory");
}

void Canvas::ensureScratch(int w, int h) {
  if (scratch_ && cairo_image_surface_get_width(scratch_) >= w && cairo_image_surface_get_height(scratch_) >= h) return;
  if (scratch_) {
    w = std::max(w, cairo_image_surface_get_width(scratch_)), h = std::max(h, cairo_image_surface_get_height(scratch_));
    cairo_destroy(scratchCr_);
    cairo_surface_destroy(scratch_);
  }
  scratch_ = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  scratchCr_ = cairo_create(scratch_);
  if (cairo_status_t st = cairo_status(scratchCr_); st != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(scratchCr_);
    cairo_surface_destroy(scratch_);
    scratch_ = nullptr, scratchCr_ = nullptr;
    throw std::runtime_error("cannot allocate a shadow mask of " + std::to_string(w) + " x " + std::to_string(h) +
                             ": " + cairo_status_to_string(st));
  }
}

// Paints the shadow of a shape whose device bounds are `shape`. `mask(area, origin, stride)` writes the
// shape's blurred coverage into the scratch mask over area's mask region only (the scratch's (0, 0) is
// the target's (bx0, by0)), which then tints the target through the clip; or it blends the shadow into
// the target itself and returns true.
// The mask may reach past the target's edges, so a shadow near an edge is the one it would be anywhere
// else: art painted once onto a larger raster and copied matches art painted straight onto the target.
template <class M>
void Canvas::drawShadowMask(Box shape, M&& mask) {
  ShadowArea s;
  s.sigma = std::max(0.0, shadowBlur) / 2;
  int R = int(std::ceil(3 * s.sigma));
  s.ox = int(std::lround(shadowOffsetX)), s.oy = int(std::lround(shadowOffsetY));
  // Where the shadow can show on the target: padded shape, moved by the offset, within the clip.
  double cx0, cy0, cx1, cy1;
  cairo_identity_matrix(cr_);
  cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
  cairo_set_matrix(cr_, &ctm_);
  s.tx0 = std::max({int(std::floor(shape.x0)) - R + s.ox, int(std::floor(cx0)), 0});
  s.ty0 = std::max({int(std::floor(shape.y0)) - R + s.oy, int(std::floor(cy0)), 0});
  s.tx1 = std::min({int(std::ceil(shape.x1)) + R + s.ox, int(std::ceil(cx1)), width_});
  s.ty1 = std::min({int(std::ceil(shape.y1)) + R + s.oy, int(std::ceil(cy1)), height_});
  if (s.tx0 >= s.tx1 || s.ty0 >= s.ty1) return;
  if (tracking()) touch({double(s.tx0), double(s.ty0), double(s.tx1), double(s.ty1)});
  // The mask region: what feeds those pixels (R around them), where the shape's padded bounds lie.
  // A huge blur is flat near the edges anyway: the pad stays bounded so the mask does.
  constexpr int MAX_PAD = 256;
  s.bx0 = std::max({s.tx0 - s.ox - R, int(std::floor(shape.x0)) - R, -MAX_PAD});
  s.by0 = std::max({s.ty0 - s.oy - R, int(std::floor(shape.y0)) - R, -MAX_PAD});
  int bx1 = std::min({s.tx1 - s.ox + R, int(std::ceil(shape.x1)) + R, width_ + MAX_PAD});
  int by1 = std::min({s.ty1 - s.oy + R, int(std::ceil(shape.y1)) + R, height_ + MAX_PAD});
  if (s.bx0 >= bx1 || s.by0 >= by1) return;
  s.bw = bx1 - s.bx0, s.bh = by1 - s.by0;

  ensureScratch(s.bw, s.bh);
  cairo_surface_flush(scratch_);
  // The offset puts the target's pixel (bx0, by0) at the scratch's (0, 0) for everything drawn, paths
  // appended in pixels included; a context made after it sees it.
  cairo_surface_set_device_offset(scratch_, -s.bx0, -s.by0);
  if (mask(s, cairo_image_surface_get_data(scratch_), cairo_image_surface_get_stride(scratch_))) return;
  cairo_surface_mark_dirty_rectangle(scratch_, 0, 0, s.bw, s.bh);

  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, s.tx0, s.ty0, s.tx1 - s.tx0, s.ty1 - s.ty0);
  cairo_clip(cr_);
  const Color& c = shadowColor.value;
  cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a * alpha());
  setOperator(cr_);
  cairo_mask_surface(cr_, scratch_, s.ox, s.oy);
  cairo_restore(cr_);
}

// The shadow of whatever `paint` draws with Cairo: its coverage, blurred.
template <class F>
void Canvas::drawShadow(Box shape, F&& paint) {
  drawShadowMask(shape, [&](const ShadowArea& s, uint8_t* origin, int stride) {
    for (int y = 0; y < s.bh; y++) std::memset(origin + size_t(y) * stride, 0, s.bw);
    cairo_surface_mark_dirty_rectangle(scratch_, 0, 0, s.bw, s.bh);
    cairo_destroy(scratchCr_);
    scratchCr_ = cairo_create(scratch_);
    cairo_t* c = scratchCr_;
    cairo_rectangle(c, s.bx0, s.by0, s.bw, s.bh);
    cairo_clip(c);
    cairo_set_matrix(c, &ctm_);
    paint(c);
    cairo_surface_flush(scratch_);
    blurAlpha(origin, stride, s.bw, s.bh, s.sigma, blurTmp_);
    return false;
  });
}

namespace {

// How much of each pixel x0 + i (i < n) the span [a, b) covers.
void spanCoverage(float* out, int x0, int n, double a, double b) {
  for (int i = 0; i < n; i++) out[i] = float(std::max(0.0, std::min(b, x0 + i + 1.0) - std::max(a, x0 + i + 0.0)));
}

}  // namespace

// The shadow of the user rectangle (x, y, w, h) filled, or stroked `inset` either side of its edges, in
// `style`, when the transform keeps it upright: the coverage of an upright rectangle is the product of its
// two edges' coverages, so its blur is the product of two blurred lines, and a mitred frame is the
// outer rectangle less the inner. On a plain target under a whole-pixel clip the shadow is blended
// straight from those lines. False where none of that holds; the caller then paints the shape.
bool Canvas::rectShadow(double x, double y, double w, double h, double inset, const Paint& style) {
  if (ctm_.xy != 0 || ctm_.yx != 0 || style.isGradient) return false;
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  if (inset > 0) {
    double limit = miterLimit > 0 && std::isfinite(miterLimit) ? miterLimit : 10;
    double dashes = 0;
    for (int i = 0; i < dashCount_; i++) dashes += dash_[i];
    // Square corners need mitres (limit over √2); a frame no wider than its pen is drawn as it is.
    if (lineJoin != LineJoin::miter || limit < 1.4143 || dashes > 0 || w == 0 || h == 0) return false;
  }
  auto device = [&](double ux0, double uy0, double ux1, double uy1) {
    toDevice(ux0, uy0);
    toDevice(ux1, uy1);
    return Box{std::min(ux0, ux1), std::min(uy0, uy1), std::max(ux0, ux1), std::max(uy0, uy1)};
  };
  const Box outer = device(x - inset, y - inset, x + w + inset, y + h + inset);
  const bool hollow = inset > 0 && w > 2 * inset && h > 2 * inset;
  const Box inner = hollow ? device(x + inset, y + inset, x + w - inset, y + h - inset) : outer;
  const float fill = float(std::clamp(double(style.color.a), 0.0, 1.0));
  drawShadowMask(outer, [&](const ShadowArea& s, uint8_t* origin, int stride) {
    // Four lines (outer and inner, across and down) and one line of scratch.
    lines_.resize(3 * size_t(s.bw) + 3 * size_t(s.bh));
    float *ox = lines_.data(), *ix = ox + s.bw, *oy = ix + s.bw, *iy = oy + s.bh, *tmp = iy + s.bh;
    spanCoverage(ox, s.bx0, s.bw, outer.x0, outer.x1);
    spanCoverage(oy, s.by0, s.bh, outer.y0, outer.y1);
    blurLine(ox, s.bw, s.sigma, tmp);
    blurLine(oy, s.bh, s.sigma, tmp);
    if (hollow) {
      spanCoverage(ix, s.bx0, s.bw, inner.x0, inner.x1);
      spanCoverage(iy, s.by0, s.bh, inner.y0, inner.y1);
      blurLine(ix, s.bw, s.sigma, tmp);
      blurLine(iy, s.bh, s.sigma, tmp);
    }
    for (int j = 0; j < s.bh; j++) oy[j] *= fill, iy[j] = hollow ? iy[j] * fill : 0;
    if (!clipComplex_ && argb_) {
      // The clip is whole pixels, so the target area lies within it: blend there directly.
      const Color& c = shadowColor.value;
      int dx = s.tx0 - s.ox - s.bx0, dy = s.ty0 - s.oy - s.by0;  // the area's first pixel in the lines
      cairo_surface_flush(target_);
      blendRect(cairo_image_surface_get_data(target_) + size_t(s.ty0) * cairo_image_surface_get_stride(target_) +
                    size_t(s.tx0) * 4,
                cairo_image_surface_get_stride(target_), s.tx1 - s.tx0, s.ty1 - s.ty0, ox + dx,
                hollow ? ix + dx : nullptr, oy + dy, iy + dy, c.r, c.g, c.b, c.a * alpha(),
                globalCompositeOperation == Composite::lighter);
      cairo_surface_mark_dirty_rectangle(target_, s.tx0, s.ty0, s.tx1 - s.tx0, s.ty1 - s.ty0);
      return true;
    }
    for (int j = 0; j < s.bh; j++) oy[j] *= 255, iy[j] *= 255;  // the mask holds 0..255
    rectMask(origin, stride, ox, hollow ? ix : nullptr, oy, iy, s.bw, s.bh);
    return false;
  });
  return true;
}

// ---- drawing ----

void Canvas::fill() {
  if (path_.empty()) return;
  settle();
  const Box box = pathBox();
  if (tracking()) touch(box);
  float a = alpha();
  if (shadowOn() && (fillStyle.isGradient || fillStyle.color.a > 0) && a > 0)
    drawShadow(box, [&](cairo_t* s) {
      appendPathTo(s);
      if (setSource(s, fillStyle, 1)) cairo_fill(s);
    });
  else if (a > 0 && (fillStyle.isGradient || fillStyle.color.a > 0) && smallFill(box, nullptr))
    return;
  appendPathTo(cr_);
  if (!setSource(cr_, fillStyle, a)) return;
  setOperator(cr_);
  cairo_fill(cr_);
}

void Canvas::stroke() {
  if (path_.empty() || singular_) return;
  settle();
  float a = alpha();
  Box b = pathBox();
  double lw = lineWidth > 0 && std::isfinite(lineWidth) ? lineWidth : 1;
  double pad = lw / 2 * maxScale(ctm_) * (lineJoin == LineJoin::miter ? std::max(1.0, miterLimit) : 1) *
                   (lineCap == LineCap::square ? M_SQRT2 : 1) + 1;
  b = {b.x0 - pad, b.y0 - pad, b.x1 + pad, b.y1 + pad};
  if (tracking()) touch(b);
  if (shadowOn() && a > 0) {
    drawShadow(b, [&](cairo_t* s) {
      appendPathTo(s);
      applyStroke(s);
      if (setSource(s, strokeStyle, 1)) cairo_stroke(s);
    });
  }
  appendPathTo(cr_);
  if (!setSource(cr_, strokeStyle, a)) return;
  applyStroke(cr_);
  setOperator(cr_);
  cairo_stroke(cr_);
}

void Canvas::clip() {
  appendPathTo(cr_);  // an empty path clips everything away, as on the canvas
  cairo_clip(cr_);
  // Note a whole-pixel rectangle as such; any other clip sends later drawing through Cairo only.
  const auto& d = path_;
  bool rect = (d.size() == 8 || (d.size() == 9 && d[8].header.type == CAIRO_PATH_CLOSE_PATH)) &&
              d[0].header.type == CAIRO_PATH_MOVE_TO && d[2].header.type == CAIRO_PATH_LINE_TO &&
              d[4].header.type == CAIRO_PATH_LINE_TO && d[6].header.type == CAIRO_PATH_LINE_TO;
  if (rect) {
    double xs[4], ys[4];
    for (int i = 0; i < 4; i++) xs[i] = d[2 * i + 1].point.x, ys[i] = d[2 * i + 1].point.y;
    bool aligned = (xs[0] == xs[3] && xs[1] == xs[2] && ys[0] == ys[1] && ys[2] == ys[3]) ||
                   (xs[0] == xs[1] && xs[2] == xs[3] && ys[1] == ys[2] && ys[0] == ys[3]);
    for (int i = 0; i < 4; i++) aligned = aligned && xs[i] == std::round(xs[i]) && ys[i] == std::round(ys[i]);
    if (aligned) {
      clipX0_ = std::max(clipX0_, int(*std::min_element(xs, xs + 4)));
      clipX1_ = std::min(clipX1_, int(*std::max_element(xs, xs + 4)));
      clipY0_ = std::max(clipY0_, int(*std::min_element(ys, ys + 4)));
      clipY1_ = std::min(clipY1_, int(*std::max_element(ys, ys + 4)));
      return;
    }
  }
  clipComplex_ = true;
}

// Solid fills of a few pixels inside a whole-pixel clip are rasterised here rather than by Cairo.
bool Canvas::smallFill(Box b, const double* quad) {
  if (clipComplex_ || fillStyle.isGradient || !argb_) return false;
  if (b.x0 < std::max(0, clipX0_) || b.y0 < std::max(0, clipY0_) || b.x1 > std::min(width_, clipX1_) ||
      b.y1 > std::min(height_, clipY1_))
    return false;
  if (!coverage_.begin(b.x0, b.y0, b.x1, b.y1)) return false;
  if (quad) {
    for (int i = 0; i < 4; i++) {
      int j = (i + 1) % 4;
      coverage_.line(quad[2 * i], quad[2 * i + 1], quad[2 * j], quad[2 * j + 1]);
    }
  } else {
    double sx = 0, sy = 0, cx = 0, cy = 0;
    bool open = false;
    for (size_t i = 0; i < path_.size(); i += path_[i].header.length) {
      const cairo_path_data_t* p = &path_[i];
      switch (p->header.type) {
        case CAIRO_PATH_MOVE_TO:
          if (open) coverage_.line(cx, cy, sx, sy);
          sx = cx = p[1].point.x, sy = cy = p[1].point.y;
          open = true;
          break;
        case CAIRO_PATH_LINE_TO:
          if (!open) sx = cx, sy = cy, open = true;
          coverage_.line(cx, cy, p[1].point.x, p[1].point.y);
          cx = p[1].point.x, cy = p[1].point.y;
          break;
        case CAIRO_PATH_CURVE_TO:
          if (!open) sx = cx, sy = cy, open = true;
          coverage_.curve(cx, cy, p[1].point.x, p[1].point.y, p[2].point.x, p[2].point.y, p[3].point.x, p[3].point.y);
          cx = p[3].point.x, cy = p[3].point.y;
          break;
        case CAIRO_PATH_CLOSE_PATH:
          if (open) coverage_.line(cx, cy, sx, sy);
          cx = sx, cy = sy;
          open = false;
          break;
      }
    }
    if (open) coverage_.line(cx, cy, sx, sy);
  }
  cairo_surface_flush(target_);
  const Color& c = fillStyle.color;
  coverage_.blend(cairo_image_surface_get_data(target_), cairo_image_surface_get_stride(target_), c.r, c.g, c.b,
                  c.a * alpha(), globalCompositeOperation == Composite::lighter);
  int x0 = int(std::floor(b.x0)), y0 = int(std::floor(b.y0));
  cairo_surface_mark_dirty_rectangle(target_, x0, y0, int(std::ceil(b.x1)) - x0, int(std::ceil(b.y1)) - y0);
  return true;
}

void Canvas::fillRect(double x, double y, double w, double h) {
  if (singular_ || !finite(x, y, w, h) || w == 0 || h == 0) return;
  settle();
  if (tracking()) touch(userRectBox(x, y, w, h));
  float a = alpha();
  if (shadowOn() && a > 0) {
    if (!rectShadow(x, y, w, h, 0, fillStyle))
      drawShadow(userRectBox(x, y, w, h), [&](cairo_t* s) {
        cairo_new_path(s);
        cairo_rectangle(s, x, y, w, h);
        if (setSource(s, fillStyle, 1)) cairo_fill(s);
      });
  } else if (a > 0 && (ctm_.xy != 0 || ctm_.yx != 0) && !fillStyle.isGradient && fillStyle.color.a > 0) {
    // Turned rectangles (sparks): Cairo handles upright ones well as boxes.
    double q[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
    for (int i = 0; i < 4; i++) toDevice(q[2 * i], q[2 * i + 1]);
    Box b{std::min({q[0], q[2], q[4], q[6]}), std::min({q[1], q[3], q[5], q[7]}),
          std::max({q[0], q[2], q[4], q[6]}), std::max({q[1], q[3], q[5], q[7]})};
    if (smallFill(b, q)) return;
  }
  cairo_new_path(cr_);
  cairo_rectangle(cr_, x, y, w, h);
  if (!setSource(cr_, fillStyle, a)) return;
  setOperator(cr_);
  cairo_fill(cr_);
}

void Canvas::strokeRect(double x, double y, double w, double h) {
  if (singular_ || !finite(x, y, w, h) || (w == 0 && h == 0)) return;
  settle();
  float a = alpha();
  double lw = lineWidth > 0 && std::isfinite(lineWidth) ? lineWidth : 1;
  double pad = lw * std::max(1.0, miterLimit);
  if (tracking()) touch(userRectBox(x - pad, y - pad, w + 2 * pad, h + 2 * pad));
  if (shadowOn() && a > 0 && !rectShadow(x, y, w, h, lw / 2, strokeStyle)) {
    drawShadow(userRectBox(x - pad, y - pad, w + 2 * pad, h + 2 * pad), [&](cairo_t* s) {
      cairo_new_path(s);
      cairo_rectangle(s, x, y, w, h);
      applyStroke(s);
      if (setSource(s, strokeStyle, 1)) cairo_stroke(s);
    });
  }
  cairo_new_path(cr_);
  cairo_rectangle(cr_, x, y, w, h);
  if (!setSource(cr_, strokeStyle, a)) return;
  applyStroke(cr_);
  setOperator(cr_);
  cairo_stroke(cr_);
}

void Canvas::clearRect(double x, double y, double w, double h) {
  if (singular_ || !finite(x, y, w, h) || w == 0 || h == 0) return;
  settle();
  if (tracking()) touch(userRectBox(x, y, w, h));  // a hole in a base must come back next frame
  cairo_new_path(cr_);
  cairo_rectangle(cr_, x, y, w, h);
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_fill(cr_);
}

void Canvas::drawImage(const Raster& img, double x, double y) {
  drawImage(img, x, y, img.width(), img.height());
}

void Canvas::drawImage(const Raster& img, double x, double y, double w, double h) {
  if (singular_ || !finite(x, y, w, h) || w == 0 || h == 0 || img.width() == 0 || img.height() == 0) return;
  float a = alpha();
  if (a <= 0) return;
  cairo_pattern_t* pat = img.pattern();
  cairo_matrix_t m;  // user space to image pixels
  cairo_matrix_init_scale(&m, img.width() / w, img.height() / h);
  cairo_matrix_translate(&m, -x, -y);
  // Pixel for pixel at a whole-pixel position: no filtering needed (the brick images' usual case).
  double dx = x, dy = y;
  toDevice(dx, dy);
  bool exact = ctm_.yx == 0 && ctm_.xy == 0 && std::abs(ctm_.xx * w - img.width()) < 1e-9 &&
               std::abs(ctm_.yy * h - img.height()) < 1e-9 && dx == std::round(dx) && dy == std::round(dy);
  cairo_pattern_set_filter(pat, exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
  // The first thing drawn on a target owed a clear: over transparent pixels a copy is what blending
  // gives, so the image replaces what it covers and only the rest of the owed area is cleared.
  const bool copy = owing_ && exact && a >= 1 && ctm_.xx > 0 && ctm_.yy > 0 && !shadowOn() &&
                    globalCompositeOperation == Composite::sourceOver && !clipComplex_ && std::abs(dx) < 1e6 &&
                    std::abs(dy) < 1e6;
  if (copy) {
    const int ix0 = std::max({int(dx), clipX0_, 0}), iy0 = std::max({int(dy), clipY0_, 0});
    const int ix1 = std::min({int(dx) + img.width(), clipX1_, width_});
    const int iy1 = std::min({int(dy) + img.height(), clipY1_, height_});
    if (ix0 < ix1 && iy0 < iy1) {
      if (takeBase(img, int(dx), int(dy), {ix0, iy0, ix1, iy1})) return;
    } else {
      undoOwed({0, 0, 0, 0}, nullptr, 0, 0);
      if (tracking()) touch(userRectBox(x, y, w, h));
    }
  } else if (tracking()) {
    touch(userRectBox(x, y, w, h));
  }
  settle();
  if (shadowOn())
    drawShadow(userRectBox(x, y, w, h), [&](cairo_t* s) {
      cairo_pattern_set_matrix(pat, &m);
      cairo_set_source(s, pat);
      cairo_new_path(s);
      cairo_rectangle(s, x, y, w, h);
      cairo_fill(s);
    });
  cairo_pattern_set_matrix(pat, &m);
  cairo_set_source(cr_, pat);
  if (copy) cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  else setOperator(cr_);
  // Filtering reads past the image's edge: repeat the edge pixels there, as Canvas does, and bound the
  // paint to the destination rectangle, so a stretched image neither fades at its edges nor spills.
  cairo_new_path(cr_);
  cairo_rectangle(cr_, x, y, w, h);
  if (a >= 1) {
    cairo_fill(cr_);
  } else {
    cairo_save(cr_);
    cairo_clip(cr_);
    cairo_paint_with_alpha(cr_, a);
    cairo_restore(cr_);
  }
}

// ---- text ----

void Canvas::drawGlyphRuns(cairo_t* c, const Shaped& s, const Font& f, double size) {
  size_t n = s.glyphs.size();
  for (size_t i = 0; i < n;) {
    size_t e = i + 1;
    while (e < n && s.glyphs[e].face == s.glyphs[i].face) e++;
    const Face* face = s.glyphs[i].face;
    // The fallback face is regular only: a bold ask emboldens its glyphs as it does a light primary face.
    bool bold = face == f.face ? f.synthBold : f.boldAsked && face->weight() <= 500;
    cairo_set_scaled_font(c, scaledFont(face->cairoFace(bold), size, ctm_));
    cairo_show_glyphs(c, glyphs_.data() + i, int(e - i));
    i = e;
  }
}

void Canvas::fillText(std::string_view text, double x, double y) {
  const Face* face = font.face ? font.face : fonts::fallback();
  double size = font.size;
  if (singular_ || text.empty() || !face || !finite(x, y) || !(size > 0) || !std::isfinite(size)) return;
  settle();
  double sp = std::isfinite(letterSpacing) ? letterSpacing : 0;
  const Shaped& sh = face->shape(text, sp == 0);
  double width = sh.advance * size + sh.chars * sp;
  double x0 = x;
  if (textAlign == TextAlign::right || textAlign == TextAlign::end) x0 -= width;
  else if (textAlign == TextAlign::center) x0 -= width / 2;
  double by = y;
  switch (textBaseline) {
    case TextBaseline::alphabetic: break;
    case TextBaseline::middle: by += (face->emAscent() - face->emDescent()) / 2 * size; break;
    case TextBaseline::top: by += face->emAscent() * size; break;
    case TextBaseline::bottom: by -= face->emDescent() * size; break;
  }
  float a = alpha();
  if (!setSource(cr_, fillStyle, a)) return;

  Font f = font;
  f.face = face;
  glyphs_.resize(sh.glyphs.size());
  for (size_t i = 0; i < sh.glyphs.size(); i++) {
    const ShapedGlyph& g = sh.glyphs[i];
    glyphs_[i] = {g.index, x0 + g.x * size + g.chars * sp, by + g.y * size};
  }
  double asc = face->inkAscent(), desc = face->inkDescent();
  if (sh.fallback && fonts::fallback()) {
    asc = std::max(asc, fonts::fallback()->inkAscent());
    desc = std::max(desc, fonts::fallback()->inkDescent());
  }
  double pad = size * 0.5;  // glyphs may overhang their advances
  // Emboldening thickens outlines a little past the face's ink bounds.
  if (tracking())
    touch(userRectBox(x0 - pad, by - (asc + 0.1) * size, width + 2 * pad, (asc + desc + 0.2) * size));
  if (shadowOn()) {
    Box b = userRectBox(x0 - pad, by - asc * size, width + 2 * pad, (asc + desc) * size);
    drawShadow(b, [&](cairo_t* s) {
      if (!setSource(s, fillStyle, 1)) return;
      drawGlyphRuns(s, sh, f, size);
    });
    setSource(cr_, fillStyle, a);
  }
  setOperator(cr_);
  drawGlyphRuns(cr_, sh, f, size);
}

TextMetrics Canvas::measureText(std::string_view text) const {
  const Face* face = font.face ? font.face : fonts::fallback();
  TextMetrics m;
  if (!face || !(font.size > 0)) return m;
  double sp = std::isfinite(letterSpacing) ? letterSpacing : 0;
  const Shaped& sh = face->shape(text, sp == 0);
  m.width = sh.advance * font.size + sh.chars * sp;
  m.fontBoundingBoxAscent = face->emAscent() * font.size;
  m.fontBoundingBoxDescent = face->emDescent() * font.size;
  return m;
}

// ---- rasters ----

namespace {
uint64_t nextRasterId() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}
}  // namespace

namespace {
// A new image surface, or an exception: Cairo's stand-in for one it could not allocate draws nothing.
cairo_surface_t* imageSurface(int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_status_t st = cairo_surface_status(s); st != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    throw std::runtime_error("cannot allocate a raster of " + std::to_string(width) + " x " + std::to_string(height) +
                             ": " + cairo_status_to_string(st));
  }
  return s;
}
}  // namespace

Raster::Raster(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      id_(nextRasterId()),
      surface_(imageSurface(width_, height_)),
      pattern_(cairo_pattern_create_for_surface(surface_)) {
  cairo_pattern_set_extend(pattern_, CAIRO_EXTEND_NONE);
  try {
    ctx_ = std::make_unique<Canvas>(surface_);
  } catch (...) {
    cairo_pattern_destroy(pattern_);
    cairo_surface_destroy(surface_);
    throw;
  }
}

Raster::~Raster() {
  ctx_.reset();
  cairo_pattern_destroy(pattern_);
  cairo_surface_destroy(surface_);
}

}  // namespace zk
