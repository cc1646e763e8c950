// The game layer's drawing: its context, the brick image cache, pre-painted static art, and the draw
// functions of the ARCADE view and of the drawing both views share.
#pragma once
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "canvas/canvas.h"
#include "game/modes.h"

union pixman_image;

namespace zk {

struct Brick;
struct Game;
struct HudDrawing;
struct Layers;

// Pixels that Cairo draws on, seen by pixman as well, so exact copies go straight through pixman without
// Cairo's per-call set-up and allocations.
class PixelView {
 public:
  PixelView() = default;
  explicit PixelView(cairo_surface_t* s);
  ~PixelView();
  PixelView(PixelView&& o) noexcept : img_(o.img_) { o.img_ = nullptr; }
  PixelView& operator=(PixelView&& o) noexcept;
  union pixman_image* get() const { return img_; }

 private:
  union pixman_image* img_ = nullptr;
};

// A pre-painted image and its pixel view.
struct Sprite {
  std::unique_ptr<Raster> raster;
  PixelView pixels;

  Sprite() = default;
  explicit Sprite(std::unique_ptr<Raster> r);  // r is painted: its pixels are final
  int width() const { return raster->width(); }
  int height() const { return raster->height(); }
};

// Art that does not change from frame to frame, painted once into layer pixels over a whole-pixel box,
// so that drawing it back is a plain copy.
struct StaticArt {
  int x0 = 0, y0 = 0;  // layer pixel of the raster's top-left corner
  Sprite image;
};

// Round art centred on a point (a ball's glow or core), pre-painted at quarter-pixel phases, so that each
// copy is a plain copy and still lands within an eighth of a pixel.
struct PhasedSprite {
  std::array<Sprite, 16> phase;  // by (y phase) * 4 + (x phase)
};

// The fonts the game layer draws with, looked up once.
struct DrawFonts {
  Font audiowide14, audiowide15, audiowide16, audiowide18, audiowide22, audiowide30;
  Font audiowideBold13;  // the explosive brick's glyph
  Font inter11, inter12, inter13, inter600x11, inter600x12;
  Font rajdhani600x18;  // HUD popups
  DrawFonts();
};

// Everything the game layer keeps between frames. Made for one layer size: a resize makes a new one.
struct Drawing {
  Drawing(cairo_surface_t* target, double scale, unsigned sizeGen);
  ~Drawing();

  Canvas ctx;           // over the game layer
  PixelView layerPixels;  // the same layer for exact copies
  double scale;         // layer pixels per stage unit
  unsigned sizeGen;     // the layers' resize count this was made for
  std::optional<View> view;  // the view the brick images were painted for
  double sx = 0, sy = 0;  // this frame's shake, stage units (whole layer pixels)
  DrawFonts fonts;

  // Pre-painted brick images by key ("n3", "s2", "hg", ...), filled lazily at the current scale.
  std::map<std::string, Sprite, std::less<>> brickSprites;

  // ARCADE static art: the whole layer's field, bars, scanlines and both panels with their fixed texts,
  // which replaces the clear when copied; the view tabs.
  StaticArt arcadeBase, viewTabs;
  PhasedSprite ballGlowSprite[2], ballCoreSprite[2];  // [Brickthrough]
  std::unique_ptr<HudDrawing> hud;  // the HUD view's caches, made when first drawn
  HudDrawing& hudCaches();

  // Gradients reused every frame, made in a frame centred on the thing they paint.
  Gradient lifeBar, ballGlow, ballGlowMega, ballCore, ballCoreMega, bolt, hudBolt, muzzle;

  std::string text;  // scratch for composed texts, keeps its capacity

  // Stage units with the shake; (x, y) becomes the origin.
  void at(double x, double y) {
    ctx.setTransform(scale, 0, 0, scale, (sx + x) * scale, (sy + y) * scale);
  }
  void home() { at(0, 0); }
  // Paints a static art box (x, y, w, h in stage units) once; paint draws in stage units.
  StaticArt makeArt(double x, double y, double w, double h, const std::function<void(Canvas&)>& paint) const;
  // Draws a sprite like ctx.drawImage; a copy pixel for pixel at a whole-pixel position with alpha 1 (no
  // clip, no shadow) goes straight through pixman.
  void drawSprite(const Sprite& s, double x, double y, double w, double h);
  // Copies static art onto the layer at this frame's shake, over what is there.
  void blit(const StaticArt& art);
  // Copies a box of static art (x, y, w, h in the art's own pixels) at this frame's shake, over what is there.
  void blitPart(const StaticArt& art, int x, int y, int w, int h);
  // Copies static art onto the layer at this frame's shake, replacing every pixel: outside it, transparent.
  void replaceWith(const StaticArt& art);
  // Copies round art centred on stage point (x, y) with the current alpha and compositing; reach is how
  // far the art goes from its centre in stage units, paint draws it around (0, 0) in stage units.
  // Sprites of colours that made way (see recycle()), painted again for new ones instead of made anew.
  std::vector<Sprite> spareSprites;
  void recycle(PhasedSprite& s);
  // paint gets the raster's canvas, already placed and transparent, and the phase (0..15) it paints.
  void stamp(PhasedSprite& s, double reach, const std::function<void(Canvas&, int)>& paint, double x, double y);
};

// The drawing for the game layer as it is now: made anew after a resize; brick images emptied when
// the view has changed since they were painted. Null while the layer has no pixels.
Drawing* drawingFor(Game& g, Layers& layers);

// The brick image under key, painted by draw (brick-local units: (0, 0) is the top-left of the 54 x 24
// cell) into a raster of 62 x 32 units with a 4-unit margin the first time it is asked for.
const Sprite& brickSprite(Drawing& d, std::string_view key, const std::function<void(Canvas&)>& draw);

// The image of brick b for the current view.
const Sprite& spriteFor(Drawing& d, const Game& g, const Brick& b);

// One ARCADE brick tile, painted in brick-local units.
void paintBrick(Canvas& c, Color top, Color bottom, Color rim, double highlight = 0.45);
// A brick's glyph ("✸", "?") centred on the tile at height y, in brick-local units.
void brickGlyph(Canvas& c, const Font& f, Color col, std::string_view t, double y);
// The ARCADE painter of brick b, as spriteFor uses it.
void paintArcadeBrick(Canvas& c, const Brick& b);

// ARCADE view.
void drawArcadeTitle(Drawing& d, const Game& g);
// The art drawField and drawViewTabs copy from their caches, as painted into them (stage units).
void paintArcadeBase(Canvas& c, const DrawFonts& f);
void paintViewTabs(Canvas& c, const DrawFonts& f, View view);
void drawField(Drawing& d);
void drawHud(Drawing& d, const Game& g);
void panel(Canvas& c, double x, double y, double w, double h);
void label(Canvas& c, const DrawFonts& f, std::string_view t, double x, double y);
void drawBalls(Drawing& d, const Game& g);
void drawViewTabs(Drawing& d, const Game& g);

// Both views.
void drawBricks(Drawing& d, const Game& g);
void drawDynamite(Drawing& d, Game& g);
void drawParticles(Drawing& d, const Game& g);
void drawFlash(Drawing& d, const Game& g);

}  // namespace zk
