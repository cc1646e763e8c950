// Composition on the CPU with Cairo: the window's path without a GPU, and the headless host's screenshots.
#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/compositor.h"

namespace zk {

// Composes the layers with Cairo, redrawing only the window pixels that changed. UploadTracker
// tells compose which layers have a new version or size; noteChanges moves their damage into
// window pixels, and paintStack repaints the whole stack inside each resulting box, straight into
// the window surface or into aside_, which SDL then converts. compose leaves the boxes in boxes_
// and swap sends just those, so swap must follow the compose it belongs to. composeTo shares
// paintStack but keeps no state and paints all of its target.
bool UploadTracker::take(int slot, const Surface& s) {
  // A slot with no record is always reported as changed, and not counted.
  if (slot < 0 || slot >= SLOTS) return true;
  Held& h = held_[slot];
  if (h.version == s.version() && h.w == s.width() && h.h == s.height()) return false;
  h = {s.version(), s.width(), s.height()};
  ++uploads_;
  return true;
}

PixelRect snap(const StageRect& r) {
  int x = int(std::lround(r.x)), y = int(std::lround(r.y));
  return {x, y, int(std::lround(r.x + r.w)) - x, int(std::lround(r.y + r.h)) - y};
}

namespace {

void paintLayer(cairo_t* cr, const Surface& s, PixelRect stage) {
  if (!s.cairo()) return;
  cairo_save(cr);
  cairo_rectangle(cr, stage.x, stage.y, stage.w, stage.h);
  cairo_clip(cr);
  cairo_translate(cr, stage.x, stage.y);
  bool same = s.width() == stage.w && s.height() == stage.h;
  if (!same) cairo_scale(cr, double(stage.w) / s.width(), double(stage.h) / s.height());
  cairo_set_source_surface(cr, s.cairo(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), same ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  cairo_paint(cr);
  cairo_restore(cr);
}

// The page colour, then the shown layers back to front and the overlay, over the window pixels in box.
void paintStack(cairo_t* cr, const LayerStack& layers, PixelRect stage, const Surface* overlay, const PixelBox& box) {
  cairo_save(cr);
  // The clip keeps the repaint inside the box, and the opaque page colour wipes the last frame
  // there first: without it translucent layer pixels would pile up on their own earlier drawing.
  cairo_rectangle(cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, ((PAGE_BG >> 16) & 255) / 255.0, ((PAGE_BG >> 8) & 255) / 255.0, (PAGE_BG & 255) / 255.0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  paintLayer(cr, layers.bg, stage);
  if (layers.planetVisible) paintLayer(cr, layers.planet, stage);
  if (layers.orbitVisible) paintLayer(cr, layers.orbit, stage);
  paintLayer(cr, layers.game, stage);
  paintLayer(cr, layers.fx, stage);
  if (overlay && overlay->cairo()) {
    cairo_set_source_surface(cr, overlay->cairo(), 0, 0);
    cairo_paint(cr);
  }
  cairo_restore(cr);
}

}  // namespace

void composeTo(Surface& out, const LayerStack& layers, PixelRect stage, const Surface* overlay) {
  cairo_t* cr = cairo_create(out.cairo());
  paintStack(cr, layers, stage, overlay, {0, 0, out.width(), out.height()});
  cairo_destroy(cr);
  out.markDirty();
}

CpuCompositor::CpuCompositor(SDL_Window* w) : window_(w) { boxes_.reserve(MAX_BOXES + 1); }

CpuCompositor::~CpuCompositor() { detach(); }

void CpuCompositor::detach() {
  if (cr_) cairo_destroy(cr_);
  if (target_) cairo_surface_destroy(target_);
  cr_ = nullptr, target_ = nullptr, pixels_ = nullptr;
}

bool CpuCompositor::attach(SDL_Surface* ws) {
  // SDL can hand out a different surface after a resize, so the pixel pointer and size are
  // compared and cr_ is rebuilt before it can draw into memory that is gone.
  if (target_ && ws->pixels == pixels_ && ws->w == width_ && ws->h == height_) return false;
  detach();
  pixels_ = ws->pixels, width_ = ws->w, height_ = ws->h;
  // The window's usual XRGB8888 is Cairo's RGB24: compose straight into it. Anything else is composed
  // aside and converted by SDL.
  direct_ = (ws->format->format == SDL_PIXELFORMAT_RGB888 || ws->format->format == SDL_PIXELFORMAT_ARGB8888) &&
            ws->pitch % 4 == 0;
  if (direct_) {
    target_ = cairo_image_surface_create_for_data(static_cast<unsigned char*>(ws->pixels), CAIRO_FORMAT_RGB24, ws->w,
                                                  ws->h, ws->pitch);
  } else {
    aside_.resize(ws->w, ws->h);
    // An extra reference, so that detach can destroy target_ the same way in both cases while
    // aside_ keeps its own.
    target_ = cairo_surface_reference(aside_.cairo());
  }
  cr_ = cairo_create(target_);
  return true;
}

// Where a changed layer changed, in window pixels: its own notes moved (and scaled) onto the stage.
void CpuCompositor::noteChanges(const Surface& s, PixelRect stage) {
  const PixelBox stageBox{std::max(stage.x, 0), std::max(stage.y, 0), std::min(stage.x + stage.w, width_),
                          std::min(stage.y + stage.h, height_)};
  const RowSpans& d = s.damage();
  if (d.all || s.width() <= 0 || s.height() <= 0) {
    damage_.add(stageBox, height_);
  } else {
    // A layer 100 pixels wide on a stage of 150 at x = 0 gives kx = 1.5: a change in column 10
    // covers 15 to 16.5, and rounding outwards plus the margin makes it window columns 14 up to,
    // but not including, 18.
    const double kx = double(stage.w) / s.width(), ky = double(stage.h) / s.height();
    const bool same = s.width() == stage.w && s.height() == stage.h;
    for (int y = d.y0; y < d.y1; y++) {
      const RowSpans::Span sp = d.rows[size_t(y)];
      if (sp.x0 >= sp.x1) continue;
      // A scaled layer is filtered: a changed pixel reaches a pixel further on every side.
      PixelBox b = same ? PixelBox{stage.x + sp.x0, stage.y + y, stage.x + sp.x1, stage.y + y + 1}
                        : PixelBox{stage.x + int(std::floor(sp.x0 * kx)) - 1, stage.y + int(std::floor(y * ky)) - 1,
                                   stage.x + int(std::ceil(sp.x1 * kx)) + 1, stage.y + int(std::ceil((y + 1) * ky)) + 1};
      b = {std::max(b.x0, stageBox.x0), std::max(b.y0, stageBox.y0), std::min(b.x1, stageBox.x1), std::min(b.y1, stageBox.y1)};
      damage_.add(b, height_);
    }
  }
  s.forgetDamage();
}

void CpuCompositor::compose(const LayerStack& layers, PixelRect stage, const Surface* overlay) {
  boxes_.clear();
  SDL_Surface* ws = SDL_GetWindowSurface(window_);
  if (!ws || ws->w <= 0 || ws->h <= 0) return;
  // attach must stay first: it also renews cr_ and target_, and a true condition before it would
  // make || skip the call.
  bool full = attach(ws) || invalid_ || stage.x != stage_.x || stage.y != stage_.y || stage.w != stage_.w ||
              stage.h != stage_.h || layers.planetVisible != planetShown_ || layers.orbitVisible != orbitShown_ ||
              (overlay != nullptr) != overlayShown_;
  // Cleared only past the early return above, so a request made while there is no window surface
  // lasts until a frame is drawn.
  invalid_ = false;
  stage_ = stage, planetShown_ = layers.planetVisible, orbitShown_ = layers.orbitVisible, overlayShown_ = overlay != nullptr;

  damage_.forget();
  // Every shown layer is checked, so that each one's version is recorded, and its notes taken.
  for (auto [slot, s] : {std::pair{0, &layers.bg}, {1, &layers.planet}, {2, &layers.orbit}, {3, &layers.game}, {4, &layers.fx}})
    if ((slot != 1 || layers.planetVisible) && (slot != 2 || layers.orbitVisible) && tracker_.take(slot, *s))
      noteChanges(*s, stage);
  if (overlay && tracker_.take(5, *overlay)) full = true;  // the loading screen or the error box: rare
  if (full) damage_.all = true;
  damage_.boxes(boxes_, width_, height_, MAX_BOXES);

  for (const PixelBox& b : boxes_) paintStack(cr_, layers, stage, overlay, b);
  // Cairo may still hold drawing back; the pixels must be in memory before SDL reads them.
  cairo_surface_flush(target_);
  if (!direct_) {
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(aside_.data(), aside_.width(), aside_.height(), 32,
                                                          aside_.stride(), SDL_PIXELFORMAT_ARGB8888);
    if (src) {
      // SDL blends a surface with an alpha channel by default; the pixels here are finished and
      // must replace those of the window.
      SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
      for (const PixelBox& b : boxes_) {
        SDL_Rect r{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
        SDL_BlitSurface(src, &r, ws, &r);
      }
      SDL_FreeSurface(src);
    }
  }
}

void CpuCompositor::swap() {
  if (boxes_.empty()) return;  // nothing changed: the screen already shows this frame
  SDL_Rect rects[MAX_BOXES];
  int n = 0;
  for (const PixelBox& b : boxes_) rects[n++] = {b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
  SDL_UpdateWindowSurfaceRects(window_, rects, n);
}

std::unique_ptr<Compositor> createCpuCompositor(SDL_Window* window) { return std::make_unique<CpuCompositor>(window); }

}  // namespace zk
