// A shape filled with a radial gradient, painted again and again at one placement with other colours.
//
// Cairo works out every pixel's place along a radial gradient with a square root, and that dominates a
// small sprite's cost when a sprite is needed per colour. That place, and how much of each pixel the
// shape covers, do not depend on the colours: they are found once per placement, from Cairo's own
// output, and each colour then costs a few float operations per pixel, done exactly as the pixel
// library does them. The first paints are checked against Cairo's; should one differ (another library
// version), this placement goes back to Cairo for good.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <vector>

namespace zk {

class Canvas;

class RadialStamp {
 public:
  // What c.fill() would paint on its transparent target: its current path filled with its fill style
  // (a radial gradient) at its global alpha, source-over. Anything else is left to c.fill().
  // Working out a placement's map costs about 25 paints; without mayBuild a new placement is painted
  // by c.fill() this time. True when a map was worked out.
  bool fill(Canvas& c, bool mayBuild = true);

  // Whether paints here skip Cairo (known once the first paint is done).
  bool fast() const { return state_ == State::fast; }

  // A colour stop as the pixel library holds it.
  struct Stop {
    int32_t x;  // offset, 16.16
    uint16_t r, g, b, a;
  };

 private:
  enum class State : uint8_t { unbuilt, fast, slow };

  bool sameKey(const Canvas& c, const double circles[6]) const;
  void build(Canvas& c, const double circles[6]);
  int stopsOf(const Canvas& c, Stop* out) const;
  void group(const Stop* stops, int n);
  void paint(const Stop* stops, int n, uint32_t* px);  // writes the covered pixels of a target row-strided like c's

  State state_ = State::unbuilt;
  int checks_ = 2;  // paints still compared with Cairo's
  // What the pixels below were found for.
  int w_ = 0, h_ = 0, stride_ = 0;  // stride_ in pixels: the rows the map's indices assume
  cairo_matrix_t ctm_{};
  double circles_[6] = {};
  std::vector<cairo_path_data_t> path_;
  // The covered pixels, grouped by the stop interval they fall in (segStart_ for the stops in groupXs_).
  std::vector<int32_t> index_;  // y * stride_ + x
  std::vector<int32_t> at_;     // place along the gradient, 16.16, clamped to -1 .. 65536
  std::vector<uint8_t> cover_;
  std::vector<int32_t> groupXs_;
  std::vector<int> segStart_;
  std::vector<uint32_t> row_;
};

}  // namespace zk
