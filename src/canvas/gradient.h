// Linear and two-circle radial gradients with colour stops, as the canvas context makes them.
#pragma once
#include <cstdint>
#include <string_view>

#include "canvas/color.h"

typedef struct _cairo_pattern cairo_pattern_t;

namespace zk {

class Gradient {
 public:
  static constexpr int MAX_STOPS = 8;  // further stops are dropped

  Gradient() = default;
  static Gradient linear(double x0, double y0, double x1, double y1);
  static Gradient radial(double x0, double y0, double r0, double x1, double y1, double r1);

  Gradient(const Gradient& o);
  Gradient& operator=(const Gradient& o);
  ~Gradient();

  // Offsets outside 0..1 are ignored, as is a colour text that does not parse.
  Gradient& addColorStop(double offset, Color c);
  Gradient& addColorStop(double offset, std::string_view css);

  // The pattern in the coordinates the gradient was made in, its stops' alpha multiplied by `alpha`;
  // null when the gradient paints nothing. Owned by the gradient and reused while it lives.
  cairo_pattern_t* pattern(float alpha) const;

  int stopCount() const { return n_; }
  float stopOffset(int i) const { return stops_[i].offset; }
  const Color& stopColor(int i) const { return stops_[i].color; }
  // A radial gradient's circles as made (x0, y0, r0, x1, y1, r1); false for any other kind.
  bool radialCircles(double out[6]) const;

 private:
  enum class Kind : uint8_t { none, linear, radial };
  struct Stop {
    float offset;
    Color color;
  };
  void drop() const;
  cairo_pattern_t* build(float alpha) const;

  Kind kind_ = Kind::none;
  double x0_ = 0, y0_ = 0, r0_ = 0, x1_ = 0, y1_ = 0, r1_ = 0;
  int n_ = 0;
  Stop stops_[MAX_STOPS];
  // Built on first use: one at full alpha, one for the last other alpha asked for.
  mutable cairo_pattern_t* pat_ = nullptr;
  mutable cairo_pattern_t* patA_ = nullptr;
  mutable float patAlpha_ = -1;
};

}  // namespace zk
