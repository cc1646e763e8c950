// Where on a surface something happened (drawn, to be cleared, changed): in each row of pixels, one
// span that holds all of it there. Rows hold a layer's scattered shapes far more tightly than a few
// boxes could, and every operation keeps the rows' memory, so a frame's bookkeeping allocates nothing.
#pragma once
#include <cstddef>
#include <vector>

namespace zk {

// Pixels x0 .. x1 - 1 of rows y0 .. y1 - 1.
struct PixelBox {
  int x0, y0, x1, y1;
};

struct RowSpans {
  struct Span {
    int x0 = 0, x1 = 0;  // empty when x0 >= x1
  };
  std::vector<Span> rows;  // one per row of the surface, once anything is noted
  int y0 = 0, y1 = 0;      // no row outside these holds a span
  bool all = true;         // everywhere: nothing is known, as of a surface never asked

  bool empty() const { return !all && y0 >= y1; }
  bool has(int x, int y) const {
    return all || (y >= y0 && y < y1 && x >= rows[size_t(y)].x0 && x < rows[size_t(y)].x1);
  }
  void add(const PixelBox& b, int height);   // b within the surface, height its rows
  void add(const RowSpans& o, int height);   // o of a surface with as many rows
  void forget();                             // nothing noted, keeping the rows' memory

  // Boxes that cover the spans: each joins the spans of consecutive rows that overlap. When there would
  // be more than `most`, one box around them all. `all` gives the whole width x height surface.
  void boxes(std::vector<PixelBox>& out, int width, int height, size_t most) const;
};

}  // namespace zk
