// Row spans.
#include "platform/row_spans.h"

#include <algorithm>

namespace zk {

// Each row keeps a single span, so a second box widens it over any gap: a row holding x 2 to 5 and
// given 8 to 10 ends as 2 to 10. Once `all` is set nothing more is noted until forget().
void RowSpans::add(const PixelBox& b, int height) {
  if (all || b.x0 >= b.x1 || b.y0 >= b.y1) return;
  if (rows.size() != size_t(height)) rows.assign(size_t(height), Span{});
  if (y0 >= y1) y0 = b.y0, y1 = b.y1;
  else y0 = std::min(y0, b.y0), y1 = std::max(y1, b.y1);
  for (int y = b.y0; y < b.y1; y++) {
    Span& s = rows[size_t(y)];
    if (s.x0 >= s.x1) s = {b.x0, b.x1};
    else s = {std::min(s.x0, b.x0), std::max(s.x1, b.x1)};
  }
}

void RowSpans::add(const RowSpans& o, int height) {
  if (all) return;
  if (o.all) {
    all = true;
    return;
  }
  for (int y = o.y0; y < o.y1; y++)
    if (const Span s = o.rows[size_t(y)]; s.x0 < s.x1) add(PixelBox{s.x0, y, s.x1, y + 1}, height);
}

void RowSpans::forget() {
  // Rows outside y0 and y1 hold no span, so clearing just these is enough.
  for (int y = y0; y < y1; y++) rows[size_t(y)] = Span{};
  y0 = y1 = 0;
  all = false;
}

void RowSpans::boxes(std::vector<PixelBox>& out, int width, int height, size_t most) const {
  out.clear();
  if (all) {
    if (width > 0 && height > 0) out.push_back({0, 0, width, height});
    return;
  }
  // Never more than `most` in out (its memory is kept): the rest only widen one box around them all.
  bool open = false, over = false;
  PixelBox box{}, around{};
  auto close = [&] {
    if (!open) return;
    open = false;
    if (out.size() < most) return out.push_back(box);
    around = over ? PixelBox{std::min(around.x0, box.x0), std::min(around.y0, box.y0), std::max(around.x1, box.x1),
                             std::max(around.y1, box.y1)}
                  : box;
    over = true;
  };
  for (int y = y0; y < y1; y++) {
    const Span s = rows[size_t(y)];
    if (s.x0 >= s.x1) {
      // An empty row ends the open box, so a box never bridges a gap in y.
      close();
    } else if (open && s.x0 < box.x1 && box.x0 < s.x1) {
      // Overlap is tested against the box as widened so far, not the row above: spans 0 to 10, 8
      // to 20 and 0 to 5 in three rows join into one box 0 to 20.
      box.x0 = std::min(box.x0, s.x0), box.x1 = std::max(box.x1, s.x1), box.y1 = y + 1;
    } else {
      close();
      box = {s.x0, y, s.x1, y + 1}, open = true;
    }
  }
  close();
  // Until here `around` covers just the boxes that did not fit; the kept ones are added below.
  if (!over) return;
  for (const PixelBox& b : out)
    around = {std::min(around.x0, b.x0), std::min(around.y0, b.y0), std::max(around.x1, b.x1), std::max(around.y1, b.y1)};
  out.assign(1, around);
}

}  // namespace zk
