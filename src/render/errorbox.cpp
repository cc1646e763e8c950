// Error box: monospace text, wrapped to the box, on a dark panel with a rose border.
#include "render/errorbox.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zk {

namespace {

// Splits text at its line breaks and wraps each line to at most cols characters (UTF-8 aware).
std::vector<std::string> wrap(const std::string& text, size_t cols) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The body runs once even for an empty line, so blank lines keep their row: "a\n\nb" gives
    // three entries. cols must be at least 1, or no bytes would be taken and this loop would not
    // end.
    do {
      size_t bytes = 0, chars = 0;
      while (bytes < line.size() && chars < cols) {
        unsigned char c = line[bytes];
        // The lead byte gives the length of the character, so a row is never cut inside one: é
        // begins with 0xc3 and takes two bytes.
        bytes += c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        ++chars;
      }
      // A character cut short at the end of the line would count bytes that are not there.
      bytes = std::min(bytes, line.size());
      out.push_back(line.substr(0, bytes));
      line.erase(0, bytes);
    } while (!line.empty());
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Leaves a closed path for the caller to fill or stroke; cairo_arc itself adds the straight edges
// between the corners. The new sub-path keeps a line from being drawn to the first arc from an
// earlier point.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

}  // namespace

void drawErrorBox(Surface& overlay, PixelRect stage, double dpr, const std::string& text) {
  if (text.empty()) return;
  const double inset = 16 * dpr, padX = 14 * dpr, padY = 12 * dpr, size = 12 * dpr, lineH = 12 * 1.45 * dpr;
  cairo_t* cr = cairo_create(overlay.cairo());
  cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t m;
  cairo_text_extents(cr, "M", &m);

  double boxW = stage.w - 2 * inset;
  // Padding and a border of one page pixel come off both sides: at dpr 1 a 600 wide box leaves
  // 570, and an advance of 7.2 gives 79 columns. The lower bound of 1 is what wrap needs on a very
  // narrow stage.
  size_t cols = size_t(std::max(1.0, std::floor((boxW - 2 * padX - 2 * dpr) / std::max(m.x_advance, 1.0))));
  std::vector<std::string> lines = wrap(text, cols);
  double boxH = lines.size() * lineH + 2 * padY + 2 * dpr;
  // Anchored at the bottom, so more lines make the box grow upwards.
  double x = stage.x + inset, y = stage.y + stage.h - inset - boxH;

  // A stroke is centred on its path; half a line width inwards keeps the border inside the box.
  roundedRect(cr, x + dpr / 2, y + dpr / 2, boxW - dpr, boxH - dpr, 10 * dpr);
  cairo_set_source_rgba(cr, 20 / 255.0, 18 / 255.0, 28 / 255.0, 0.92);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0xd5 / 255.0, 0x41 / 255.0, 0x73 / 255.0);
  cairo_set_line_width(cr, dpr);
  cairo_stroke(cr);

  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_set_source_rgb(cr, 0xfe / 255.0, 0xa1 / 255.0, 0x98 / 255.0);
  // Centres the font's height in the line: with lineH 17.4, ascent 11 and descent 3 the baseline
  // lies 12.7 below the line's top.
  double baseline = y + dpr + padY + (lineH - (fe.ascent + fe.descent)) / 2 + fe.ascent;
  for (auto& line : lines) {
    cairo_move_to(cr, x + dpr + padX, baseline);
    cairo_show_text(cr, line.c_str());
    baseline += lineH;
  }
  cairo_destroy(cr);
  overlay.markDirty();
}

}  // namespace zk
