// Exact-area coverage of small filled shapes, blended straight into an ARGB32 surface: for shapes of a
// few pixels, Cairo's per-call set-up costs several times what their pixels do.
#pragma once
#include <cstdint>
#include <vector>

namespace zk {

class Coverage {
 public:
  // Pixels of the bounding box; larger shapes go to Cairo. Thin rings up to 128 pixels across (the
  // dynamite rings at twice the density) still come here: they cost about half of what Cairo takes.
  static constexpr int MAX_AREA = 16384;

  // Starts a shape whose device bounds are given; false when it is too large for this path.
  bool begin(double x0, double y0, double x1, double y1);
  // Edges in device pixels; subpaths must be closed by the caller (fill semantics, non-zero winding).
  void line(double x0, double y0, double x1, double y1);
  void curve(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3);
  // Blends the colour (unpremultiplied, alpha already scaled) by coverage; `add` clamps source plus
  // destination, otherwise source-over. Leaves the buffer clear for the next shape.
  void blend(uint8_t* data, int stride, float r, float g, float b, float a, bool add);

 private:
  int ox_ = 0, oy_ = 0, w_ = 0, h_ = 0;  // bounding box in pixels
  std::vector<float> acc_;               // (w + 2) × h signed area deltas
};

// Blends the colour (unpremultiplied, alpha already scaled) into the w × h ARGB32 pixels at `data`,
// weighted at column i, row j by ox[i]·oy[j] − ix[i]·iy[j] held to 0..1 (no inner term when ix is null):
// an upright rectangle's or frame's blurred coverage, from its blurred edges. `add` as in blend().
void blendRect(uint8_t* data, int stride, int w, int h, const float* ox, const float* ix, const float* oy,
               const float* iy, float r, float g, float b, float a, bool add);

}  // namespace zk
