// Loading screen text, drawn straight with Cairo and FreeType: it must show before anything else loads.
#include "render/loading.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

#include "assets/assets.h"

namespace zk {

namespace {

// Audiowide, or null when it cannot be had (the text then falls back to a system sans-serif face).
cairo_font_face_t* loadingFace() {
  static cairo_font_face_t* face = [] () -> cairo_font_face_t* {
    static std::vector<uint8_t> bytes;  // FreeType reads the face from this buffer for the whole run
    static FT_Library lib = nullptr;
    auto r = assets::get("/fonts/Audiowide-Regular.ttf");
    if (!r || FT_Init_FreeType(&lib) != 0) return nullptr;
    bytes = std::move(r.data);
    FT_Face ft = nullptr;
    if (FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &ft) != 0) return nullptr;
    return cairo_ft_font_face_create_for_ft_face(ft, 0);
  }();
  return face;
}

}  // namespace

void drawLoading(Surface& overlay, PixelRect stage, double dpr) {
  const char* glyphs[] = {"L", "O", "A", "D", "I", "N", "G", "\u2026"};
  const double size = 24 * dpr, spacing = 0.2 * size;
  cairo_t* cr = cairo_create(overlay.cairo());
  if (cairo_font_face_t* face = loadingFace()) cairo_set_font_face(cr, face);
  else cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);

  // Letter spacing follows every character, the last included, and is part of the centred width.
  double width = 0;
  for (const char* g : glyphs) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, g, &e);
    width += e.x_advance + spacing;
  }
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  double x = stage.x + (stage.w - width) / 2;
  double y = stage.y + stage.h / 2 + (fe.ascent - fe.descent) / 2;
  cairo_set_source_rgb(cr, 0x16 / 255.0, 0xbd / 255.0, 0xfa / 255.0);
  for (const char* g : glyphs) {
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, g);
    cairo_text_extents_t e;
    cairo_text_extents(cr, g, &e);
    x += e.x_advance + spacing;
  }
  cairo_destroy(cr);
  overlay.markDirty();
}

}  // namespace zk
