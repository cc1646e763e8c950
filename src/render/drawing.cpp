// The game layer's drawing state: made per layer size, the brick image cache, static art boxes.
#include "render/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/game.h"
#include "levels/brick.h"
#include "render/layers.h"
#include "render/tokens.h"

namespace zk {

namespace {

// A gradient with its patterns built, so copies handed to the context reuse them every frame.
Gradient warmed(Gradient g, float otherAlpha = 1) {
  g.pattern(1);
  if (otherAlpha != 1) g.pattern(otherAlpha);
  return g;
}

}  // namespace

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

Drawing::Drawing(cairo_surface_t* target, double s, unsigned gen) : ctx(target), scale(s), sizeGen(gen) {
  const ColorPair& gp = tokens.gradients.primary;
  lifeBar = warmed(Canvas::createLinearGradient(0, 0, 0, 10).addColorStop(0, gp[0]).addColorStop(1, gp[1]));
  const Color clear = rgba(0, 0, 0, 0);
  ballGlow = warmed(Canvas::createRadialGradient(0, 0, 0, 0, 0, 25.6).addColorStop(0, P.accent).addColorStop(1, clear), 0.5f);
  ballGlowMega =
      warmed(Canvas::createRadialGradient(0, 0, 0, 0, 0, 25.6).addColorStop(0, WARM.primary[0]).addColorStop(1, clear), 0.5f);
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

StaticArt Drawing::makeArt(double x, double y, double w, double h, const std::function<void(Canvas&)>& paint) const {
  StaticArt art;
  art.x0 = int(std::floor(x * scale));
  art.y0 = int(std::floor(y * scale));
  int x1 = int(std::ceil((x + w) * scale)), y1 = int(std::ceil((y + h) * scale));
  art.raster = std::make_unique<Raster>(std::max(1, x1 - art.x0), std::max(1, y1 - art.y0));
  Canvas& c = art.raster->ctx();
  // Same pixel grid as the layer, so the copy is exact.
  c.setTransform(scale, 0, 0, scale, -art.x0, -art.y0);
  paint(c);
  return art;
}

void Drawing::blit(const StaticArt& art) {
  if (!art.raster) return;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.drawImage(*art.raster, art.x0 + std::round(sx * scale), art.y0 + std::round(sy * scale));
  home();
}

void Drawing::replaceWith(const StaticArt& art) {
  if (!art.raster) return;
  // Straight through Cairo: the canvas has no copy operator. Matrix, clip and path are left as found.
  cairo_t* cr = ctx.cairo();
  cairo_pattern_t* pat = art.raster->pattern();
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, -(art.x0 + std::round(sx * scale)), -(art.y0 + std::round(sy * scale)));
  cairo_pattern_set_matrix(pat, &m);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source(cr, pat);
  cairo_paint(cr);
  cairo_restore(cr);
}

void Drawing::stamp(PhasedSprite& s, double reach, const std::function<void(Canvas&)>& paint, double x, double y) {
  double dx = (sx + x) * scale, dy = (sy + y) * scale;
  double fx = std::floor(dx), fy = std::floor(dy);
  int px = int(std::lround((dx - fx) * 4)), py = int(std::lround((dy - fy) * 4));
  if (px == 4) px = 0, fx += 1;
  if (py == 4) py = 0, fy += 1;
  int half = int(std::ceil(reach * scale)) + 1;
  auto& img = s.phase[size_t(py * 4 + px)];
  if (!img) {
    img = std::make_unique<Raster>(2 * half + 1, 2 * half + 1);
    img->ctx().setTransform(scale, 0, 0, scale, half + px / 4.0, half + py / 4.0);
    paint(img->ctx());
  }
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.drawImage(*img, fx - half, fy - half);
  home();
}

Drawing* drawingFor(Game& g, Layers& layers) {
  cairo_surface_t* target = layers.game.cairo();
  if (!target) return nullptr;
  auto& d = layers.drawing;
  if (!d || d->sizeGen != layers.sizeGen || d->ctx.surface() != target)
    d = std::make_shared<Drawing>(target, g.scale, layers.sizeGen);
  if (d->view != g.view) {
    d->brickSprites.clear();
    d->viewTabs = {};  // the current view's tab is lit
    d->view = g.view;
  }
  return d.get();
}

const Raster& brickSprite(Drawing& d, std::string_view key, const std::function<void(Canvas&)>& draw) {
  auto it = d.brickSprites.find(key);
  if (it != d.brickSprites.end()) return *it->second;
  auto img = std::make_unique<Raster>(int(std::ceil(62 * d.scale)), int(std::ceil(32 * d.scale)));
  Canvas& c = img->ctx();
  c.scale(d.scale, d.scale);
  c.translate(4, 4);
  draw(c);
  return *d.brickSprites.emplace(std::string(key), std::move(img)).first->second;
}

const Raster& spriteFor(Drawing& d, const Game& g, const Brick& b) {
  char key[16];
  int n = 0;
  if (g.view == "hud") key[n++] = 'h';
  key[n++] = b.type;
  if (b.type == 'n' || b.type == 's') {
    int v = b.type == 'n' ? b.color : b.hp;
    n += std::snprintf(key + n, sizeof key - size_t(n), "%d", v);
  }
  // The HUD keys hold the ARCADE painting until the HUD brick painter takes them over.
  return brickSprite(d, std::string_view(key, size_t(n)), [&b](Canvas& c) { paintArcadeBrick(c, b); });
}

}  // namespace zk
