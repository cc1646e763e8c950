// Gradients: stops kept inline, the Cairo pattern built on first use and kept.
#include "canvas/gradient.h"

#include <cairo.h>

#include <cmath>

namespace zk {

// The sum stands in for four separate tests: a NaN or infinity in any argument makes it
// non-finite, and the gradient then keeps Kind::none, for which pattern() returns null.
Gradient Gradient::linear(double x0, double y0, double x1, double y1) {
  Gradient g;
  if (std::isfinite(x0 + y0 + x1 + y1)) {
    g.kind_ = Kind::linear;
    g.x0_ = x0, g.y0_ = y0, g.x1_ = x1, g.y1_ = y1;
  }
  return g;
}

Gradient Gradient::radial(double x0, double y0, double r0, double x1, double y1, double r1) {
  Gradient g;
  if (std::isfinite(x0 + y0 + r0 + x1 + y1 + r1) && r0 >= 0 && r1 >= 0) {
    g.kind_ = Kind::radial;
    g.x0_ = x0, g.y0_ = y0, g.r0_ = r0, g.x1_ = x1, g.y1_ = y1, g.r1_ = r1;
  }
  return g;
}

bool Gradient::radialCircles(double out[6]) const {
  if (kind_ != Kind::radial) return false;
  out[0] = x0_, out[1] = y0_, out[2] = r0_, out[3] = x1_, out[4] = y1_, out[5] = r1_;
  return true;
}

// A copy shares the built patterns by taking its own reference to each. That works because a
// pattern is not altered once build() returns: a later stop makes drop() release only that
// gradient's references, and the other keeps its own.
Gradient::Gradient(const Gradient& o)
    : kind_(o.kind_), x0_(o.x0_), y0_(o.y0_), r0_(o.r0_), x1_(o.x1_), y1_(o.y1_), r1_(o.r1_), n_(o.n_),
      pat_(o.pat_ ? cairo_pattern_reference(o.pat_) : nullptr),
      patA_(o.patA_ ? cairo_pattern_reference(o.patA_) : nullptr), patAlpha_(o.patAlpha_) {
  for (int i = 0; i < n_; i++) stops_[i] = o.stops_[i];
}

Gradient& Gradient::operator=(const Gradient& o) {
  // Without this test, drop() would release the very patterns that are referenced again below.
  if (this == &o) return *this;
  drop();
  kind_ = o.kind_;
  x0_ = o.x0_, y0_ = o.y0_, r0_ = o.r0_, x1_ = o.x1_, y1_ = o.y1_, r1_ = o.r1_;
  n_ = o.n_;
  for (int i = 0; i < n_; i++) stops_[i] = o.stops_[i];
  pat_ = o.pat_ ? cairo_pattern_reference(o.pat_) : nullptr;
  patA_ = o.patA_ ? cairo_pattern_reference(o.patA_) : nullptr;
  patAlpha_ = o.patAlpha_;
  return *this;
}

Gradient::~Gradient() { drop(); }

void Gradient::drop() const {
  if (pat_) cairo_pattern_destroy(pat_);
  if (patA_) cairo_pattern_destroy(patA_);
  pat_ = patA_ = nullptr;
  patAlpha_ = -1;
}

Gradient& Gradient::addColorStop(double offset, Color c) {
  // Written as a negation so that a NaN offset, which fails both comparisons, is rejected too.
  if (!(offset >= 0 && offset <= 1) || n_ == MAX_STOPS) return *this;
  stops_[n_++] = {float(offset), c};
  // Patterns built so far lack the new stop, so the next pattern() call builds afresh; a pointer
  // obtained earlier must not be used past this point without a reference of its own.
  drop();
  return *this;
}

Gradient& Gradient::addColorStop(double offset, std::string_view css) {
  Color c;
  if (cachedColor(css, c)) addColorStop(offset, c);
  return *this;
}

cairo_pattern_t* Gradient::pattern(float alpha) const {
  if (kind_ == Kind::none) return nullptr;
  // A linear gradient whose ends meet paints nothing (Cairo would paint the stops' average).
  if (kind_ == Kind::linear && x0_ == x1_ && y0_ == y1_) return nullptr;
  if (alpha == 1) {
    if (!pat_) pat_ = build(1);
    return pat_;
  }
  // There is one slot for alphas other than 1: asking for 0.5, then 0.25, then 0.5 builds three
  // times, and each rebuild releases the pattern returned before.
  if (!patA_ || patAlpha_ != alpha) {
    if (patA_) cairo_pattern_destroy(patA_);
    patA_ = build(alpha);
    patAlpha_ = alpha;
  }
  return patA_;
}

cairo_pattern_t* Gradient::build(float alpha) const {
  // pattern() has already turned Kind::none away, so whatever is not linear here is radial.
  cairo_pattern_t* p = kind_ == Kind::linear ? cairo_pattern_create_linear(x0_, y0_, x1_, y1_)
                                             : cairo_pattern_create_radial(x0_, y0_, r0_, x1_, y1_, r1_);
  // Equal offsets keep their insertion order in Cairo as on the canvas: a hard colour step.
  for (int i = 0; i < n_; i++) {
    const Stop& s = stops_[i];
    // Cairo takes unpremultiplied colours, so only the alpha is scaled: a stop at 0.5 under an
    // alpha of 0.5 goes in at 0.25.
    cairo_pattern_add_color_stop_rgba(p, s.offset, s.color.r, s.color.g, s.color.b, s.color.a * alpha);
  }
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  return p;
}

}  // namespace zk
