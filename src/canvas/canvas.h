// The canvas: a drawing context with the HTML Canvas 2D context's semantics over a Cairo image surface,
// and off-screen rasters with contexts of their own.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "canvas/color.h"
#include "canvas/coverage.h"
#include "canvas/font.h"
#include "canvas/gradient.h"
#include "platform/row_spans.h"

namespace zk {

enum class Composite : uint8_t { sourceOver, lighter };
enum class LineCap : uint8_t { butt, round, square };
enum class LineJoin : uint8_t { miter, round, bevel };
enum class TextAlign : uint8_t { left, right, center, start, end };
enum class TextBaseline : uint8_t { alphabetic, middle, top, bottom };

// A fill or stroke style: a colour or a gradient. Text that does not parse leaves it unchanged.
struct Paint {
  bool isGradient = false;
  Color color{0, 0, 0, 1};
  Gradient gradient;

  Paint() = default;
  Paint(Color c) : color(c) {}
  Paint(const Gradient& g) : isGradient(true), gradient(g) {}
  Paint& operator=(Color c) {
    isGradient = false, color = c;
    return *this;
  }
  Paint& operator=(const Gradient& g) {
    isGradient = true, gradient = g;
    return *this;
  }
  Paint& operator=(std::string_view css) {
    if (cachedColor(css, color)) isGradient = false;
    return *this;
  }
  Paint& operator=(const char* css) { return *this = std::string_view(css); }
};

// A colour property (shadowColor) that keeps its value when given text that does not parse.
struct ColorValue {
  Color value;
  ColorValue(Color c = {}) : value(c) {}
  ColorValue& operator=(Color c) {
    value = c;
    return *this;
  }
  ColorValue& operator=(std::string_view css) {
    cachedColor(css, value);
    return *this;
  }
  ColorValue& operator=(const char* css) { return *this = std::string_view(css); }
};

struct TextMetrics {
  double width = 0;                     // advance plus letter spacing after every character
  double fontBoundingBoxAscent = 0;     // em box above the alphabetic baseline
  double fontBoundingBoxDescent = 0;    // em box below it
};

// Everything save() keeps besides the transform and the clip (which Cairo keeps).
struct CanvasState {
  double globalAlpha = 1;
  Composite globalCompositeOperation = Composite::sourceOver;
  Paint fillStyle;
  Paint strokeStyle;
  double lineWidth = 1;  // invalid values (zero, negative, not finite) stroke at width 1
  LineCap lineCap = LineCap::butt;
  LineJoin lineJoin = LineJoin::miter;
  double miterLimit = 10;
  double lineDashOffset = 0;
  ColorValue shadowColor;  // transparent black: no shadow
  double shadowBlur = 0;   // surface pixels, whatever the transform
  double shadowOffsetX = 0, shadowOffsetY = 0;  // surface pixels
  Font font;               // null face: the fallback face at 10 units
  TextAlign textAlign = TextAlign::start;
  TextBaseline textBaseline = TextBaseline::alphabetic;
  double letterSpacing = 0;  // current units, after every character

 protected:
  static constexpr int MAX_DASH = 16;
  double dash_[MAX_DASH] = {};
  int dashCount_ = 0;
  cairo_matrix_t ctm_ = {1, 0, 0, 1, 0, 0};  // mirrors Cairo's; stays at the last invertible one
  bool singular_ = false;                      // the transform cannot be inverted: draw nothing
  // The clip as far as the small-shape path needs it: whole-pixel rectangles, or anything else.
  int clipX0_ = -(1 << 30), clipY0_ = -(1 << 30), clipX1_ = 1 << 30, clipY1_ = 1 << 30;
  bool clipComplex_ = false;
};

class Raster;

class Canvas : public CanvasState {
 public:
  // Draws onto `target`, an ARGB32 (premultiplied) image surface; holds a reference to it.
  explicit Canvas(cairo_surface_t* target);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  cairo_surface_t* surface() const { return target_; }
  // For asking Cairo about this context. Drawing through it would go unnoted: the canvas would neither
  // clear those pixels next frame nor count the change (see aboutToWrite() and pixelsChanged()).
  cairo_t* cairo() const { return cr_; }

  // Back to a fresh context: state stack emptied, defaults, identity, no clip, empty path.
  void reset();
  // The styles a new canvas has (colours, lines, dash, shadow, text, alpha, compositing) and the identity
  // transform; the clip and the saved states stay.
  void defaultStyles();
  bool clipped() const { return clipComplex_ || clipX0_ > 0 || clipY0_ > 0 || clipX1_ < width_ || clipY1_ < height_; }

  void save();
  void restore();

  // Transform.
  void translate(double x, double y);
  void scale(double x, double y);
  void rotate(double angle);
  void transform(double a, double b, double c, double d, double e, double f);
  void setTransform(double a, double b, double c, double d, double e, double f);
  void resetTransform();
  cairo_matrix_t getTransform() const { return ctm_; }

  // Paths, recorded in surface pixels as the transform stands when each point is added.
  void beginPath();
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void bezierCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
  void quadraticCurveTo(double cx, double cy, double x, double y);
  void arc(double x, double y, double r, double start, double end, bool counterclockwise = false);
  void ellipse(double x, double y, double rx, double ry, double rotation, double start, double end,
               bool counterclockwise = false);
  void rect(double x, double y, double w, double h);
  void rrect(double x, double y, double w, double h, double r);  // one radius; shrinks where sides are short
  void closePath();

  void fill();
  void stroke();
  void clip();

  void setLineDash(std::initializer_list<double> segments) { setLineDash(segments.begin(), int(segments.size())); }
  void setLineDash(const double* segments, int n);

  // Rectangles that leave the current path alone.
  void fillRect(double x, double y, double w, double h);
  void strokeRect(double x, double y, double w, double h);
  void clearRect(double x, double y, double w, double h);

  // Gradients in current units, fixed to the transform at the time they paint.
  static Gradient createLinearGradient(double x0, double y0, double x1, double y1) {
    return Gradient::linear(x0, y0, x1, y1);
  }
  static Gradient createRadialGradient(double x0, double y0, double r0, double x1, double y1, double r1) {
    return Gradient::radial(x0, y0, r0, x1, y1, r1);
  }

  // Images: a raster at (x, y) in its pixel size as current units, or stretched to w × h units.
  void drawImage(const Raster& img, double x, double y);
  void drawImage(const Raster& img, double x, double y, double w, double h);

  void fillText(std::string_view text, double x, double y);
  TextMetrics measureText(std::string_view text) const;

  // Where this canvas has drawn since the last takeDrawn(): in each row of device pixels, one span that
  // holds every pixel it may have changed there (antialiasing, shadows and glyph overhang included), so
  // that a layer drawn anew each frame need clear only those. A new canvas knows nothing of its target:
  // `all`.
  using PixelBox = zk::PixelBox;
  using Drawn = RowSpans;
  Drawn takeDrawn();  // a copy, for tests and tools; the canvas itself swaps its own
  // Clears the target where this canvas drew since it was last asked (all of it, the first time or
  // when `whole`), leaving it wholly transparent. The clearing waits for the next drawing: when that is
  // an image copied pixel for pixel, the image replaces those pixels instead of being blended onto
  // cleared ones. settle() does whatever clearing is still owed; call it before anyone reads the target.
  //
  // An image copied whole as the first drawing after a clear becomes the target's base: the next time the
  // same image (unchanged, same place) is copied so, only what was drawn over it since is copied back.
  void clearDrawn(bool whole = false);
  void settle();
  // Throws when Cairo ran out of memory in a drawing since the last check (it then draws nothing more
  // on this canvas, silently); the canvas is usable again, with its state reset, for the next try.
  // Every drawing checks as it settles; call it after the last drawing on an image that is kept.
  void check();
  // The target becomes img with its top-left at device pixel (dx, dy), transparent elsewhere, whatever
  // was drawn on it, the clip and the transform notwithstanding; where it already holds that image, only
  // what was drawn over it is copied back.
  void replaceWith(const Raster& img, int dx, int dy);
  // For pixels written straight into the target (device box b): settles what is owed and notes b as
  // drawn. Call it before writing.
  void aboutToWrite(PixelBox b);
  // Whether the target holds img, unchanged, at (dx, dy) under what was drawn since its last clear.
  bool holdsBase(const Raster& img, int dx, int dy) const;
  // Where this canvas has drawn since its last clear (what takeDrawn() would give).
  const Drawn& drawn() const { return drawn_; }
  // Where the target's pixels changed since forgetChanged(): drawn on, cleared, copied back or replaced
  // by a new base image; what a compositor must show anew. A new canvas knows nothing: `all`.
  const Drawn& changed();
  void forgetChanged() { changed_.forget(); }
  // Whether this canvas has drawn in any of the spans `where` since its last clear.
  bool drewIn(const Drawn& where) const;
  // Copies img's pixels, img being the target's size, in the spans `where`, and notes them drawn; false,
  // copying nothing, where that cannot be done (another size, a target that is not ARGB32, `all`).
  bool copySpans(const Raster& img, const Drawn& where);
  // Counts the drawings on this canvas (each settles, and counts, first), so that a raster's copies can
  // tell whether its pixels changed; whoever writes them behind the canvas's back calls pixelsChanged().
  uint64_t changes() const { return changes_; }
  void pixelsChanged() { ++changes_; }

 private:
  friend class RadialStamp;  // paints a fill the way this canvas would
  struct Box {
    double x0, y0, x1, y1;
  };

  bool applyMatrix(const cairo_matrix_t& m);
  void toDevice(double& x, double& y) const { cairo_matrix_transform_point(&ctm_, &x, &y); }
  void addPoint(cairo_path_data_type_t type, int points, const double* xy);  // xy already in pixels
  void appendPathTo(cairo_t* c) const;
  Box pathBox() const;
  Box userRectBox(double x, double y, double w, double h) const;
  float alpha() const;
  bool setSource(cairo_t* c, const Paint& p, float alpha) const;
  void setOperator(cairo_t* c) const;
  void applyStroke(cairo_t* c) const;
  bool shadowOn() const;
  // Nothing is noted once the canvas counts as having drawn everywhere, as one never asked does.
  bool tracking() const { return !drawn_.all; }
  void touch(Box b);  // b in device pixels, before antialiasing
  void clearPixels(int x0, int y0, int x1, int y1);  // clamped to the target; through Cairo, for any format
  // Clears the owed rows' spans; where a row meets `keep`, copies img (its top-left at dx, dy) back
  // instead, or leaves those pixels to the caller when img is null.
  void undoOwed(PixelBox keep, const Raster* img, int dx, int dy);
  // Takes img, its top-left at (dx, dy), as the base over box: true when it already was, and only what
  // was drawn over it has been copied back; false when the caller must copy box whole.
  bool takeBase(const Raster& img, int dx, int dy, PixelBox box);
  struct ShadowArea {
    int tx0, ty0, tx1, ty1;  // target pixels the shadow may change
    int bx0, by0, bw, bh;    // the mask region feeding them
    int ox, oy;              // the shadow's offset in pixels
    double sigma;
  };
  template <class M>
  void drawShadowMask(Box shape, M&& mask);
  template <class F>
  void drawShadow(Box shape, F&& paint);
  bool rectShadow(double x, double y, double w, double h, double inset, const Paint& style);
  void ensureScratch(int w, int h);
  void arcPath(double x, double y, double rx, double ry, double rot, double a0, double a1, bool ccw);
  bool smallFill(Box box, const double* quad);  // quad: four device corners, or null for the path
  void drawGlyphRuns(cairo_t* c, const Shaped& s, const Font& f, double size);

  cairo_surface_t* target_;
  cairo_t* cr_;
  int width_, height_;
  bool argb_;  // the small-shape path writes ARGB32 pixels itself
  std::vector<CanvasState> stack_;

  std::vector<cairo_path_data_t> path_;
  double subX_ = 0, subY_ = 0, curX_ = 0, curY_ = 0;  // pixels
  bool hasSub_ = false;

  cairo_surface_t* scratch_ = nullptr;  // A8 shadow masks, grown to the largest asked for
  cairo_t* scratchCr_ = nullptr;
  std::vector<uint8_t> blurTmp_;
  std::vector<float> lines_;  // an upright rectangle's blurred edges
  Coverage coverage_;
  Drawn drawn_;
  Drawn owed_;          // what clearDrawn() has yet to clear
  Drawn changed_;       // changes since forgetChanged(), but for what drawn_ holds
  bool owing_ = false;
  // A raster copied whole, pixel for pixel, and where: the target holds it under what drawn_ notes.
  struct Base {
    uint64_t raster = 0, changes = 0;  // raster 0: none
    int dx = 0, dy = 0;                // the raster's top-left pixel on the target
    PixelBox box{};                    // the target pixels it covers
    bool operator==(const Base& o) const {
      return raster == o.raster && changes == o.changes && dx == o.dx && dy == o.dy && box.x0 == o.box.x0 &&
             box.y0 == o.box.y0 && box.x1 == o.box.x1 && box.y1 == o.box.y1;
    }
  };
  Base base_, owedBase_;  // owedBase_: the base when clearDrawn() was asked, also owed its clear
  uint64_t changes_ = 0;
  std::vector<cairo_glyph_t> glyphs_;
};

// An off-screen pixel surface (premultiplied ARGB32), transparent when made, with its own context.
class Raster {
 public:
  Raster(int width, int height);
  ~Raster();
  Raster(const Raster&) = delete;
  Raster& operator=(const Raster&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  Canvas& ctx() { return *ctx_; }
  // Tells this raster's pixels apart from those of any other raster, and from its own before they changed.
  uint64_t id() const { return id_; }
  uint64_t changes() const { return ctx_->changes(); }
  cairo_surface_t* surface() const { return surface_; }
  // Pixels, rows of stride() bytes; call flush() before reading after drawing.
  const uint8_t* data() const { return cairo_image_surface_get_data(surface_); }
  int stride() const { return cairo_image_surface_get_stride(surface_); }
  void flush() const { cairo_surface_flush(surface_); }

  cairo_pattern_t* pattern() const { return pattern_; }

 private:
  int width_, height_;
  uint64_t id_;
  cairo_surface_t* surface_;
  cairo_pattern_t* pattern_;  // reused by drawImage
  std::unique_ptr<Canvas> ctx_;
};

}  // namespace zk
