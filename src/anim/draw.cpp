// Drawing an artboard instance through the canvas: node matrices, paints, trimmed strokes, clips, text.
#include <algorithm>
#include <cmath>
#include <memory>

#include "anim/model.h"

namespace zk::anim {

namespace {

// M = T(x, y) · R(rotation) · S(scaleX, scaleY) · T(−origin), then the parent's matrix.
cairo_matrix_t nodeMatrix(const float* v, const cairo_matrix_t& parent) {
  double c = std::cos(v[ROTATION]), s = std::sin(v[ROTATION]);
  double a = c * v[SCALE_X], b = s * v[SCALE_X], cc = -s * v[SCALE_Y], d = c * v[SCALE_Y];
  cairo_matrix_t local = {a, b, cc, d, v[X] - (a * v[ORIGIN_X] + cc * v[ORIGIN_Y]),
                          v[Y] - (b * v[ORIGIN_X] + d * v[ORIGIN_Y])};
  cairo_matrix_t out;
  cairo_matrix_multiply(&out, &local, &parent);
  return out;
}

void setTransform(Canvas& ctx, const cairo_matrix_t& m) { ctx.setTransform(m.xx, m.yx, m.xy, m.yy, m.x0, m.y0); }

void geometry(Canvas& ctx, const NodeDef& n, const float* v) {
  double w = std::fabs(v[W]), h = std::fabs(v[H]);
  switch (n.kind) {
    case NodeKind::rect:
      if (v[RADIUS] > 0) ctx.rrect(-w / 2, -h / 2, w, h, v[RADIUS]);
      else ctx.rect(-w / 2, -h / 2, w, h);
      break;
    case NodeKind::ellipse:
      if (w > 0 && h > 0) ctx.ellipse(0, 0, w / 2, h / 2, 0, 0, 2 * M_PI);
      break;
    case NodeKind::path:
      for (const PathCmd& c : n.cmds) {
        switch (c.op) {
          case PathCmd::move: ctx.moveTo(c.p[0], c.p[1]); break;
          case PathCmd::line: ctx.lineTo(c.p[0], c.p[1]); break;
          case PathCmd::cubic: ctx.bezierCurveTo(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5]); break;
          case PathCmd::quad: ctx.quadraticCurveTo(c.p[0], c.p[1], c.p[2], c.p[3]); break;
          case PathCmd::close: ctx.closePath(); break;
        }
      }
      break;
    default: break;
  }
}

// The part of the flattened outline between lengths a and b (0 <= a < b <= length).
void trimRange(Canvas& ctx, const NodeDef& n, double a, double b) {
  const float* f = n.flat.data();
  size_t count = n.jumps.size();
  bool pen = false;
  for (size_t i = 1; i < count; i++) {
    if (n.jumps[i]) {
      pen = false;
      continue;
    }
    double l0 = f[(i - 1) * 3 + 2], l1 = f[i * 3 + 2];
    if (l1 <= a || l1 == l0) continue;
    if (l0 >= b) break;
    double x0 = f[(i - 1) * 3], y0 = f[(i - 1) * 3 + 1], x1 = f[i * 3], y1 = f[i * 3 + 1];
    if (!pen) {
      double u = a > l0 ? (a - l0) / (l1 - l0) : 0;
      ctx.moveTo(x0 + (x1 - x0) * u, y0 + (y1 - y0) * u);
      pen = true;
    }
    double u = b < l1 ? (b - l0) / (l1 - l0) : 1;
    ctx.lineTo(x0 + (x1 - x0) * u, y0 + (y1 - y0) * u);
  }
}

// Trim start and end are fractions of the outline, shifted by the offset and wrapping round.
bool trimmedPath(Canvas& ctx, const NodeDef& n, const float* v) {
  double L = n.length;
  double s = v[TRIM_START], e = v[TRIM_END];
  if (s > e) std::swap(s, e);
  if (!(L > 0) || e - s <= 0) return false;
  if (e - s >= 1) {
    trimRange(ctx, n, 0, L);
    return true;
  }
  double a = (s + v[TRIM_OFFSET]) * L, b = (e + v[TRIM_OFFSET]) * L;
  double shift = std::floor(a / L) * L;
  a -= shift, b -= shift;
  if (b <= L) {
    trimRange(ctx, n, a, b);
  } else {
    trimRange(ctx, n, a, L);
    trimRange(ctx, n, 0, b - L);
  }
  return true;
}

void setPaint(Paint& p, const PaintDef& d) {
  if (d.type == PaintDef::solid) p = d.color;
  else p = d.gradient;
}

struct Drawer {
  Canvas& ctx;
  const ArtboardDef& ab;
  const FileDef& file;
  const float* values;
  const std::vector<std::string>& texts;
  GlowSprite* sprites = nullptr;  // none while painting the static cache

  // Large glows cost a gradient fill over a big area every frame though they only fade: they are painted
  // once per device matrix into an image and copied. Always through the image, so that the first frame
  // and the later ones agree to the bit; small glows, which move and pulse, are filled directly.
  bool sprite(const NodeDef& n, const float* v, const cairo_matrix_t& m, float alpha) {
    if (!sprites || n.kind != NodeKind::ellipse || n.fill.type != PaintDef::shaded ||
        n.stroke.type != PaintDef::none)
      return false;
    double area = std::fabs(m.xx * m.yy - m.xy * m.yx) * std::fabs(v[W] * v[H]);
    if (!(area >= 40000)) return false;
    GlowSprite& sp = sprites[&n - ab.nodes.data()];
    double fx = std::floor(m.x0), fy = std::floor(m.y0);
    double key[8] = {m.xx, m.yx, m.xy, m.yy, m.x0 - fx, m.y0 - fy, v[W], v[H]};
    if (!sp.img || !std::equal(key, key + 8, sp.key)) {
      double a = std::fabs(v[W]) / 2, b = std::fabs(v[H]) / 2;
      double ex = std::hypot(m.xx * a, m.xy * b), ey = std::hypot(m.yx * a, m.yy * b);
      int x0 = int(std::floor(key[4] - ex)) - 1, y0 = int(std::floor(key[5] - ey)) - 1;
      int x1 = int(std::ceil(key[4] + ex)) + 1, y1 = int(std::ceil(key[5] + ey)) + 1;
      if (x1 - x0 > 4096 || y1 - y0 > 4096) return false;
      if (!sp.img || sp.img->width() != x1 - x0 || sp.img->height() != y1 - y0)
        sp.img = std::make_unique<Raster>(x1 - x0, y1 - y0);
      else
        sp.img->ctx().reset(), sp.img->ctx().clearRect(0, 0, x1 - x0, y1 - y0);
      Canvas& c = sp.img->ctx();
      c.setTransform(m.xx, m.yx, m.xy, m.yy, key[4] - x0, key[5] - y0);
      c.beginPath();
      geometry(c, n, v);
      setPaint(c.fillStyle, n.fill);
      c.fill();
      c.check();  // kept only when whole
      c.reset();
      std::copy(key, key + 8, sp.key);
      sp.dx = x0, sp.dy = y0;
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = alpha;
    ctx.drawImage(*sp.img, fx + sp.dx, fy + sp.dy);
    return true;
  }

  void shape(const NodeDef& n, const float* v, const cairo_matrix_t& m, float alpha) {
    ctx.globalAlpha = alpha;
    ctx.globalCompositeOperation = n.additive ? Composite::lighter : Composite::sourceOver;
    if (n.kind == NodeKind::text) {
      // Fonts are cached per matrix: a rocking or popping text would make a new one every frame. Snapping
      // the linear part to 1/256 keeps the set small (the error is far below a pixel at these sizes).
      cairo_matrix_t q = m;
      for (double* d : {&q.xx, &q.yx, &q.xy, &q.yy}) *d = std::round(*d * 256) / 256;
      setTransform(ctx, q);
      const FontDef& fd = file.fonts[size_t(n.font)];
      ctx.font = fonts::font(fd.family, fd.weight, n.size);
      setPaint(ctx.fillStyle, n.fill);
      ctx.textAlign = n.align;
      ctx.textBaseline = n.baseline;
      ctx.letterSpacing = n.spacing;
      ctx.fillText(texts[size_t(n.run)], 0, 0);
      return;
    }
    if (sprite(n, v, m, alpha)) return;
    setTransform(ctx, m);
    if (n.fill.type != PaintDef::none) {
      ctx.beginPath();
      geometry(ctx, n, v);
      setPaint(ctx.fillStyle, n.fill);
      ctx.fill();
    }
    if (n.stroke.type != PaintDef::none && v[STROKE_WIDTH] > 0) {
      ctx.beginPath();
      if (n.trimmed) {
        if (!trimmedPath(ctx, n, v)) return;
      } else {
        geometry(ctx, n, v);
      }
      setPaint(ctx.strokeStyle, n.stroke);
      ctx.lineWidth = v[STROKE_WIDTH];
      ctx.lineCap = n.cap;
      ctx.lineJoin = n.join;
      ctx.stroke();
    }
  }

  void nodes(int begin, int end, const cairo_matrix_t& parent, float parentAlpha) {
    for (int i = begin; i < end;) {
      const NodeDef& n = ab.nodes[size_t(i)];
      const float* v = values + size_t(i) * NPROP;
      float a = parentAlpha * v[OPACITY];
      if (n.mask || !(a > 0.002f)) {
        i = n.end;
        continue;
      }
      if (a > 1) a = 1;
      cairo_matrix_t m = nodeMatrix(v, parent);
      // Squashed to (almost) nothing: invisible, and Cairo's context breaks for good on near-singular
      // pattern and font matrices.
      double sx = std::hypot(m.xx, m.yx), sy = std::hypot(m.xy, m.yy);
      double det = std::fabs(m.xx * m.yy - m.xy * m.yx);
      if (!(sx > 1e-3 && sy > 1e-3 && det > 1e-6) || (n.kind == NodeKind::text && std::fmin(sx, sy) * n.size < 0.5)) {
        i = n.end;
        continue;
      }
      if (n.kind != NodeKind::group) {
        shape(n, v, m, a);
        i = n.end;
        continue;
      }
      if (n.clip >= 0) {
        const NodeDef& mk = ab.nodes[size_t(n.clip)];
        const float* mv = values + size_t(n.clip) * NPROP;
        ctx.save();
        setTransform(ctx, nodeMatrix(mv, m));
        ctx.beginPath();
        geometry(ctx, mk, mv);
        ctx.clip();
        nodes(i + 1, n.end, m, a);
        ctx.restore();
      } else {
        nodes(i + 1, n.end, m, a);
      }
      i = n.end;
    }
  }
};

}  // namespace

void Artboard::draw(Canvas& ctx, double x, double y, double w, double h) const {
  // Fit "fill": the bounds stretch onto the frame (a uniform scale when the aspect ratios agree).
  cairo_matrix_t base = ctx.getTransform();
  cairo_matrix_t fit = {w / def_->width, 0, 0, h / def_->height, x, y};
  cairo_matrix_t root;
  cairo_matrix_multiply(&root, &fit, &base);
  ctx.save();
  if (sprites_.size() != def_->nodes.size()) sprites_.resize(def_->nodes.size());
  Drawer d{ctx, *def_, file_->def(), values_.data(), texts_, sprites_.data()};
  int first = 0;
  if (cacheOn_ && def_->staticEnd > 0 && root.yx == 0 && root.xy == 0 && root.xx > 0 && root.yy > 0) {
    double ix = std::floor(root.x0), iy = std::floor(root.y0);
    double key[4] = {root.xx, root.yy, root.x0 - ix, root.y0 - iy};
    if (!cache_ || !std::equal(key, key + 4, cacheKey_)) {
      int pw = int(std::ceil(def_->width * root.xx + key[2])), ph = int(std::ceil(def_->height * root.yy + key[3]));
      if (!cache_ || cache_->width() != pw || cache_->height() != ph) cache_ = std::make_unique<Raster>(pw, ph);
      else cache_->ctx().clearRect(0, 0, pw, ph);
      cairo_matrix_t local = {root.xx, 0, 0, root.yy, key[2], key[3]};
      Drawer cd{cache_->ctx(), *def_, file_->def(), values_.data(), texts_};
      cd.nodes(0, def_->staticEnd, local, 1);
      cache_->ctx().check();  // kept only when whole
      cache_->ctx().reset();
      std::copy(key, key + 4, cacheKey_);
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = Composite::sourceOver;
    ctx.drawImage(*cache_, ix, iy);
    first = def_->staticEnd;
  }
  d.nodes(first, int(def_->nodes.size()), root, 1);
  ctx.restore();
}

}  // namespace zk::anim
