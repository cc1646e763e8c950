// The game layer's drawing state: made per layer size, the brick image cache, static art boxes.
#include "render/drawing.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/game.h"
#include "game/brick.h"
#include "render/hud.h"
#include "render/layers.h"
#include "render/tokens.h"

namespace zk {

namespace {

// A gradient with its patterns built, so copies handed to the context reuse them every frame.
Gradient warmed(Gradient g, float otherAlpha = 1) {
  g.pattern(1);
  // The ball glows pass 0.5 here because that is the alpha drawBalls paints them with.
  if (otherAlpha != 1) g.pattern(otherAlpha);
  return g;
}

}  // namespace

// Shares the surface's memory without owning it, so the surface must outlive the view. It has to
// be an image surface with 32-bit ARGB pixels. The flush completes pending Cairo drawing before
// the pixels are read.
PixelView::PixelView(cairo_surface_t* s) {
  cairo_surface_flush(s);
  img_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
                                  reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s)),
                                  cairo_image_surface_get_stride(s));
}

// Frees only pixman's description of the image; the pixels stay with the surface. A moved-from
// view holds null and has nothing to free.
PixelView::~PixelView() {
  if (img_) pixman_image_unref(img_);
}

// Swapping hands the old image to o, whose destructor releases it, and makes self-assignment
// harmless.
PixelView& PixelView::operator=(PixelView&& o) noexcept {
  std::swap(img_, o.img_);
  return *this;
}

// The raster stays at its heap address when a Sprite is moved, so the view into its pixels remains
// valid. The view is declared after the raster and is therefore destroyed before it.
Sprite::Sprite(std::unique_ptr<Raster> r) : raster(std::move(r)) {
  raster->ctx().check();  // a picture that could not be finished is not kept
  pixels = PixelView(raster->surface());
}

DrawFonts::DrawFonts()
    : audiowide14(fonts::font("Audiowide", 400, 14)),
      audiowide15(fonts::font("Audiowide", 400, 15)),
      audiowide16(fonts::font("Audiowide", 400, 16)),
      audiowide18(fonts::font("Audiowide", 400, 18)),
      audiowide22(fonts::font("Audiowide", 400, 22)),
      audiowide30(fonts::font("Audiowide", 400, 30)),
      audiowideBold13(fonts::font("Audiowide", 700, 13)),
      inter11(fonts::font("InterZK", 400, 11)),
      inter12(fonts::font("InterZK", 400, 12)),
      inter13(fonts::font("InterZK", 400, 13)),
      inter600x11(fonts::font("InterZK", 600, 11)),
      inter600x12(fonts::font("InterZK", 600, 12)),
      rajdhani600x18(fonts::font("Rajdhani", 600, 18)) {}

// Both ctx and layerPixels refer to the same target, so direct pixel writes must be announced to
// Cairo. Gradient coordinates are relative to the object being painted, which is why users move
// the origin first.
Drawing::Drawing(cairo_surface_t* target, double s, unsigned gen)
    : ctx(target), layerPixels(target), scale(s), sizeGen(gen) {
  const ColorPair& gp = tokens.gradients.primary;
  lifeBar = warmed(Canvas::createLinearGradient(0, 0, 0, 10).addColorStop(0, gp[0]).addColorStop(1, gp[1]));
  const Color clear = rgba(0, 0, 0, 0);
  ballGlow = warmed(Canvas::createRadialGradient(0, 0, 0, 0, 0, 25.6).addColorStop(0, P.accent).addColorStop(1, clear), 0.5f);
  ballGlowMega =
      warmed(Canvas::createRadialGradient(0, 0, 0, 0, 0, 25.6).addColorStop(0, WARM.primary[0]).addColorStop(1, clear), 0.5f);
  // The inner circle sits at (-3, -3), which puts the white highlight towards the upper left of
  // the ball.
  ballCore = warmed(Canvas::createRadialGradient(-3, -3, 1, 0, 0, 8)
                        .addColorStop(0, hex(0xffffff))
                        .addColorStop(0.5, hex(0xbfeeff))
                        .addColorStop(1, P.accent));
  ballCoreMega = warmed(Canvas::createRadialGradient(-3, -3, 1, 0, 0, 8)
                            .addColorStop(0, hex(0xffffff))
                            .addColorStop(0.5, hex(0xffd9a0))
                            .addColorStop(1, WARM.primary[1]));
  bolt = warmed(Canvas::createLinearGradient(0, 0, 0, 26)
                    .addColorStop(0, hex(0xffffff))
                    .addColorStop(0.3, WARM.primary[0])
                    .addColorStop(1, clear));
  hudBolt = warmed(Canvas::createLinearGradient(0, 0, 0, 44)
                       .addColorStop(0, rgba(255, 255, 255, 0.95))
                       .addColorStop(0.25, HP.accent)
                       .addColorStop(1, rgba(18, 199, 191, 0)),
                   0.35f);
  muzzle = warmed(Canvas::createRadialGradient(0, 0, 0, 0, 0, 16)
                      .addColorStop(0, hex(0xffffff))
                      .addColorStop(1, rgba(18, 199, 191, 0)));
  text.reserve(64);
}

// Defined here, where HudDrawing is a complete type, because the unique_ptr needs that to delete
// it.
Drawing::~Drawing() = default;

HudDrawing& Drawing::hudCaches() {
  if (!hud) hud = std::make_unique<HudDrawing>();
  return *hud;
}

StaticArt Drawing::makeArt(double x, double y, double w, double h, const std::function<void(Canvas&)>& paint) const {
  StaticArt art;
  // The box is rounded outwards to whole layer pixels. At scale 1.25 the view tabs' box (486, 10,
  // 220, 38) runs from 607.5 to 882.5 across, giving x0 = 607 and a width of 276. Floor also
  // rounds the negative margins outwards.
  art.x0 = int(std::floor(x * scale));
  art.y0 = int(std::floor(y * scale));
  int x1 = int(std::ceil((x + w) * scale)), y1 = int(std::ceil((y + h) * scale));
  // At least one pixel each way, so an empty box still gives a usable surface.
  auto raster = std::make_unique<Raster>(std::max(1, x1 - art.x0), std::max(1, y1 - art.y0));
  // Cairo paints the first shape on a new surface with its own rounding, which a layer that has been
  // drawn on never sees; from here on it blends as on the layer.
  cairo_surface_mark_dirty(raster->surface());
  Canvas& c = raster->ctx();
  // Same pixel grid as the layer, so the copy is exact.
  c.setTransform(scale, 0, 0, scale, -art.x0, -art.y0);
  paint(c);
  art.image = Sprite(std::move(raster));
  return art;
}

void Drawing::drawSprite(const Sprite& s, double x, double y, double w, double h) {
  const cairo_matrix_t m = ctx.getTransform();
  // The direct path needs a matrix without rotation or skew, a sprite that covers exactly its own
  // size in layer pixels, full alpha and no shadow. A clip is not tested for, so callers must not
  // have one set.
  if (m.xy == 0 && m.yx == 0 && std::abs(m.xx * w - s.width()) < 1e-9 && std::abs(m.yy * h - s.height()) < 1e-9 &&
      ctx.globalAlpha == 1 && ctx.shadowColor.value.a == 0 && s.pixels.get() && layerPixels.get()) {
    double dx = m.xx * x + m.x0, dy = m.yy * y + m.y0;
    // Only whole-pixel positions can be copied exactly. The limit keeps the conversion to int in
    // range, and a NaN position fails the test and goes to drawImage.
    if (dx == std::round(dx) && dy == std::round(dy) && std::abs(dx) < 1e6 && std::abs(dy) < 1e6) {
      int ix = int(dx), iy = int(dy);
      ctx.aboutToWrite({ix, iy, ix + s.width(), iy + s.height()});
      cairo_surface_t* t = ctx.surface();
      // Cairo requires a flush before its pixels are changed from outside and a dirty mark
      // afterwards.
      cairo_surface_flush(t);
      // Lighter becomes an addition; other modes are treated as plain over.
      pixman_op_t op = ctx.globalCompositeOperation == Composite::lighter ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
      pixman_image_composite32(op, s.pixels.get(), nullptr, layerPixels.get(), 0, 0, 0, 0, ix, iy, s.width(), s.height());
      cairo_surface_mark_dirty_rectangle(t, ix, iy, s.width(), s.height());
      return;
    }
  }
  ctx.drawImage(*s.raster, x, y, w, h);
}

void Drawing::blit(const StaticArt& art) {
  if (!art.image.raster) return;
  // With the identity matrix, positions are layer pixels. The shake is rounded to whole pixels so
  // that drawSprite can copy directly, and home() then brings stage units back.
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  drawSprite(art.image, art.x0 + std::round(sx * scale), art.y0 + std::round(sy * scale), art.image.width(),
             art.image.height());
  home();
}

void Drawing::blitPart(const StaticArt& art, int x, int y, int w, int h) {
  const Sprite& s = art.image;
  if (!s.raster || !s.pixels.get() || !layerPixels.get()) return;
  x = std::clamp(x, 0, s.width()), y = std::clamp(y, 0, s.height());
  // Cuts the box at the art's edge: x 90 and w 30 in art 100 pixels wide leave 10. A box that
  // starts beyond the edge ends up empty and returns below.
  w = std::min(w, s.width() - x), h = std::min(h, s.height() - y);
  if (w <= 0 || h <= 0) return;
  const int dx = art.x0 + x + int(std::lround(sx * scale)), dy = art.y0 + y + int(std::lround(sy * scale));
  ctx.aboutToWrite({dx, dy, dx + w, dy + h});
  cairo_surface_t* t = ctx.surface();
  cairo_surface_flush(t);
  // Works past the context, so its alpha and compositing mode have no effect here.
  pixman_image_composite32(PIXMAN_OP_OVER, s.pixels.get(), nullptr, layerPixels.get(), x, y, 0, 0, dx, dy, w, h);
  cairo_surface_mark_dirty_rectangle(t, dx, dy, w, h);
}

void Drawing::replaceWith(const StaticArt& art) {
  if (!art.image.raster) return;
  // Rounds the shake the same way as blit, so the base art and the tabs move together.
  ctx.replaceWith(*art.image.raster, art.x0 + int(std::lround(sx * scale)), art.y0 + int(std::lround(sy * scale)));
}

void Drawing::recycle(PhasedSprite& s) {
  constexpr size_t MAX_SPARE = 64;
  // Moving a sprite out leaves its phase without a raster, which stamp takes as not yet painted.
  for (Sprite& sp : s.phase)
    if (sp.raster && spareSprites.size() < MAX_SPARE) spareSprites.push_back(std::move(sp));
}

void Drawing::stamp(PhasedSprite& s, double reach, const std::function<void(Canvas&, int)>& paint, double x,
                    double y) {
  // Splits the position into a whole pixel and a quarter-pixel phase. At 100.6 the fraction gives
  // 2.4, so phase 2 at pixel 100, off by 0.1. At 100.9 it gives 3.6, which rounds to 4 and becomes
  // phase 0 of pixel 101.
  double dx = (sx + x) * scale, dy = (sy + y) * scale;
  double fx = std::floor(dx), fy = std::floor(dy);
  int px = int(std::lround((dx - fx) * 4)), py = int(std::lround((dy - fy) * 4));
  if (px == 4) px = 0, fx += 1;
  if (py == 4) py = 0, fy += 1;
  // The extra pixel makes room for the phase shift of up to 0.75 and for soft edges. A reach of
  // 25.6 at scale 1.25 gives half 33 and a side of 67.
  int half = int(std::ceil(reach * scale)) + 1;
  Sprite& img = s.phase[size_t(py * 4 + px)];
  // A painted phase is reused without looking at paint or reach, so one PhasedSprite must always
  // be given the same art.
  if (!img.raster) {
    const int side = 2 * half + 1;
    auto spare = std::find_if(spareSprites.begin(), spareSprites.end(),
                              [side](const Sprite& sp) { return sp.width() == side && sp.height() == side; });
    if (spare != spareSprites.end()) {
      // The last spare fills the gap, since the order of the list does not matter.
      img = std::move(*spare);
      *spare = std::move(spareSprites.back());
      spareSprites.pop_back();
      Raster& r = *img.raster;
      r.flush();
      // Old pixels would show through the new art's transparent parts, so they are cleared. The
      // context is reset as well because an earlier painter may have left its own alpha behind;
      // the glow painter leaves 0.5.
      std::memset(cairo_image_surface_get_data(r.surface()), 0, size_t(r.stride()) * size_t(side));
      cairo_surface_mark_dirty(r.surface());
      r.ctx().pixelsChanged();
      r.ctx().reset();
    } else {
      img = Sprite(std::make_unique<Raster>(side, side));
    }
    Canvas& c = img.raster->ctx();
    // Puts the art's centre at half plus the phase, so a copy placed at fx - half has its centre
    // at fx + px / 4.
    c.setTransform(scale, 0, 0, scale, half + px / 4.0, half + py / 4.0);
    paint(c, py * 4 + px);
    c.settle();
    img.raster->flush();  // the pixel view reads the pixels directly
  }
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  drawSprite(img, fx - half, fy - half, img.width(), img.height());
  home();
}

Drawing* drawingFor(Game& g, Layers& layers) {
  cairo_surface_t* target = layers.game.cairo();
  if (!target) return nullptr;
  auto& d = layers.drawing;
  // The target is compared as well as the resize count, because the context and the pixel view are
  // tied to that one surface.
  if (!d || d->sizeGen != layers.sizeGen || d->ctx.surface() != target)
    d = std::make_shared<Drawing>(target, g.scale, layers.sizeGen);
  // The view starts unset, so a new Drawing also passes through here. Brick keys do not name the
  // view, so images from the other view would otherwise be found under the same key.
  if (d->view != g.view) {
    d->brickSprites.clear();
    d->viewTabs = {};  // the current view's tab is lit
    d->view = g.view;
  }
  return d.get();
}

// The key must cover everything draw depends on, since a hit returns the old image without calling
// it. The reference stays valid as other images are added, until the map is emptied or the Drawing
// is replaced.
const Sprite& brickSprite(Drawing& d, std::string_view key, const std::function<void(Canvas&)>& draw) {
  auto it = d.brickSprites.find(key);
  if (it != d.brickSprites.end()) return it->second;
  // Rounded up so that no edge is cut off: at scale 1.25 the raster is 78 by 40 pixels.
  auto img = std::make_unique<Raster>(int(std::ceil(62 * d.scale)), int(std::ceil(32 * d.scale)));
  Canvas& c = img->ctx();
  c.scale(d.scale, d.scale);
  c.translate(4, 4);
  draw(c);
  return d.brickSprites.emplace(std::string(key), Sprite(std::move(img))).first->second;
}

const Sprite& spriteFor(Drawing& d, const Game& g, const Brick& b) {
  if (g.view == View::hud) return hudSpriteFor(d, b);
  char key[16];
  int n = 0;
  key[n++] = b.type;
  // Only these types change their look with a number: colour 3 gives "n3" and 2 hit points give
  // "s2". Even the longest int with its sign and terminator fits the buffer after the type letter.
  if (b.type == 'n' || b.type == 's') {
    int v = b.type == 'n' ? b.color : b.hp;
    n += std::snprintf(key + n, sizeof key - size_t(n), "%d", v);
  }
  // The brick is captured by reference, which is enough because brickSprite calls the painter
  // before it returns or not at all.
  return brickSprite(d, std::string_view(key, size_t(n)), [&b](Canvas& c) { paintArcadeBrick(c, b); });
}

}  // namespace zk
