// CPU composition with Cairo: the fallback when there is no GL, and the headless host's screenshots.
#include <SDL.h>

#include <cmath>

#include "platform/compositor.h"

namespace zk {

bool UploadTracker::take(int slot, const Surface& s) {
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

}  // namespace

void composeTo(Surface& out, const LayerStack& layers, PixelRect stage, const Surface* overlay) {
  cairo_t* cr = cairo_create(out.cairo());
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
  cairo_destroy(cr);
  out.markDirty();
}

namespace {

class CpuCompositor final : public Compositor {
 public:
  explicit CpuCompositor(SDL_Window* w) : window_(w) {}

  void compose(const LayerStack& layers, PixelRect stage, const Surface* overlay) override {
    SDL_Surface* ws = SDL_GetWindowSurface(window_);
    if (!ws) return;
    if (frame_.width() != ws->w || frame_.height() != ws->h) frame_.resize(ws->w, ws->h);
    // The layers blend into one picture: it is composed again only when a shown layer changed.
    if (changed(layers, stage, overlay)) {
      composeTo(frame_, layers, stage, overlay);
      remember();
    }
    // Cairo's ARGB32 is the window's usual XRGB8888; let SDL convert anything else.
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(frame_.data(), frame_.width(), frame_.height(), 32,
                                                          frame_.stride(), SDL_PIXELFORMAT_ARGB8888);
    if (src) {
      SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
      SDL_BlitSurface(src, nullptr, ws, nullptr);
      SDL_FreeSurface(src);
    }
  }
  void swap() override { SDL_UpdateWindowSurface(window_); }
  const char* name() const override { return "cpu"; }

 private:
  bool changed(const LayerStack& layers, PixelRect stage, const Surface* overlay) {
    bool any = frameVersion_ != frame_.version() || stage.x != stage_.x || stage.y != stage_.y ||
               stage.w != stage_.w || stage.h != stage_.h || layers.planetVisible != planetShown_ ||
               layers.orbitVisible != orbitShown_ || (overlay != nullptr) != overlayShown_;
    // Every shown layer is checked, so each one's version is recorded.
    for (auto [slot, s] : {std::pair{0, &layers.bg}, {1, &layers.planet}, {2, &layers.orbit}, {3, &layers.game}, {4, &layers.fx}})
      if ((slot != 1 || layers.planetVisible) && (slot != 2 || layers.orbitVisible)) any = tracker_.take(slot, *s) || any;
    if (overlay) any = tracker_.take(5, *overlay) || any;
    stage_ = stage, planetShown_ = layers.planetVisible, orbitShown_ = layers.orbitVisible, overlayShown_ = overlay != nullptr;
    return any;
  }
  void remember() { frameVersion_ = frame_.version(); }

  SDL_Window* window_;
  Surface frame_;
  UploadTracker tracker_;
  uint64_t frameVersion_ = 0;
  PixelRect stage_{};
  bool planetShown_ = false, orbitShown_ = false, overlayShown_ = false;
};

}  // namespace

std::unique_ptr<Compositor> createCpuCompositor(SDL_Window* window) { return std::make_unique<CpuCompositor>(window); }

}  // namespace zk
