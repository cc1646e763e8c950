// The fragment program in double precision with the texture filter a GL ES implementation with
// anisotropic filtering applies (Mesa's software renderer does exactly this): per 2 x 2 block of
// pixels one set of map derivatives; where the smaller of them spans at most one texel, bilinear on
// the full map; else, at the mip level of that span (at least an eighth of the larger one), the
// texels inside the footprint's ellipse weighted by a Gaussian (Heckbert's elliptical weighted average).
#pragma once
#include <cmath>
#include <vector>

#include "maps.h"

namespace zk::test {

struct MipMap {
  std::vector<RgbImage> levels;  // 0 the full map; each next the mean of 2 x 2 blocks

  explicit MipMap(const RgbImage& base) : levels{base} {
    while (levels.back().width > 1 || levels.back().height > 1) {
      const RgbImage& a = levels.back();
      RgbImage b{std::max(1, a.width / 2), std::max(1, a.height / 2), {}};
      b.px.resize(size_t(b.width) * b.height * 3);
      for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
          for (int k = 0; k < 3; ++k) {
            int sum = 0;
            for (int j = 0; j < 2; ++j)
              for (int i = 0; i < 2; ++i)
                sum += a.px[(size_t(std::min(2 * y + j, a.height - 1)) * a.width + std::min(2 * x + i, a.width - 1)) * 3 + k];
            b.px[(size_t(y) * b.width + x) * 3 + k] = uint8_t((sum + 2) / 4);
          }
      levels.push_back(std::move(b));
    }
  }

  std::array<double, 3> texel(int level, int x, int y) const {
    const RgbImage& im = levels[size_t(level)];
    x = ((x % im.width) + im.width) % im.width, y = std::clamp(y, 0, im.height - 1);
    const uint8_t* p = &im.px[(size_t(y) * im.width + x) * 3];
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
  }

  std::array<double, 3> bilinear(double u, double v) const {
    const RgbImage& im = levels[0];
    double x = u * im.width - 0.5, y = v * im.height - 0.5, fx = std::floor(x), fy = std::floor(y);
    std::array<double, 3> out{};
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        double w = (i ? x - fx : 1 - (x - fx)) * (j ? y - fy : 1 - (y - fy));
        auto t = texel(0, int(fx) + i, int(fy) + j);
        for (int k = 0; k < 3; ++k) out[k] += w * t[k];
      }
    return out;
  }

  // The filtered colour at (u, v) for the block's derivatives (in map units per pixel).
  std::array<double, 3> sample(double u, double v, const double ddx[2], const double ddy[2], int* level = nullptr) const {
    const double W = levels[0].width, H = levels[0].height;
    double px2 = std::pow(ddx[0] * W, 2) + std::pow(ddx[1] * H, 2), py2 = std::pow(ddy[0] * W, 2) + std::pow(ddy[1] * H, 2);
    double most = std::max(px2, py2), least = std::max(std::min(px2, py2), most / 64);
    double lod = 0.5 * std::log2(least);
    if (level) *level = lod > 0 ? std::min(int(lod), int(levels.size()) - 1) : -1;
    if (!(lod > 0)) return bilinear(u, v);
    int L = std::min(int(lod), int(levels.size()) - 1);
    double k = std::ldexp(1.0, -L);
    double ux = ddx[0] * W * k, vx = ddx[1] * H * k, uy = ddy[0] * W * k, vy = ddy[1] * H * k;
    // The footprint's covariance with a texel's own width added: the ellipse x' S^-1 x <= 1.
    double A = vx * vx + vy * vy + 1, B = -2 * (ux * vx + uy * vy), C = ux * ux + uy * uy + 1, F = A * C - B * B / 4;
    const RgbImage& im = levels[size_t(L)];
    double tu = u * im.width - 0.5, tv = v * im.height - 0.5;
    std::array<double, 3> acc{};
    double den = 0;
    for (int y = int(std::floor(tv - std::sqrt(A))); y <= int(std::ceil(tv + std::sqrt(A))); ++y)
      for (int x = int(std::floor(tu - std::sqrt(C))); x <= int(std::ceil(tu + std::sqrt(C))); ++x) {
        double U = x - tu, V = y - tv, q = (A * U * U + B * U * V + C * V * V) / F;
        if (q >= 1024.0 / 1023) continue;
        double w = std::exp(-2 * q);
        auto t = texel(L, x, y);
        for (int c = 0; c < 3; ++c) acc[c] += w * t[c];
        den += w;
      }
    for (int c = 0; c < 3; ++c) acc[c] /= den;
    return acc;
  }
};

// The planet's layer as the program with that filter draws it.
struct FilteredReference {
  PlanetOptions opts;
  const MipMap *day, *night, *clouds;
  double spin = 0.3, cloud = 0;  // uSpin and uCloud

  struct Pixel {
    Rgba rgba;
    double r, lit, lum;  // distance from the centre in radii; daylight; the night map's luminance
    int level;           // the day map's mip level, -1 where it is magnified
  };

  // Pixel (x, y) from the top-left of a w x h layer at scale pixels per stage unit.
  Pixel at(int x, int y, int h, double scale) const {
    auto spot = [&](int px, int py) { return Reference::spotAt(opts, (px + 0.5) / scale, (py + 0.5) / scale); };
    Reference::Spot p = spot(x, y);
    Pixel out{};
    out.r = p.r, out.level = -1;
    Reference::Terms t{};
    if (p.r > 1) {
      out.rgba = Reference::shade(opts, p, {}, {}, 0);
      return out;
    }
    // The 2 x 2 block, counted from the layer's bottom-left, and its derivatives from its bottom-left
    // pixel (rows from the top here: the block's lower row) to the right and upwards.
    int base = h - 1 - 2 * ((h - 1 - y) / 2), bx = x & ~1;
    Reference::Spot ref = spot(bx, base), right = spot(bx + 1, base), up = spot(bx, base - 1);
    const double ddx[2] = {right.u - ref.u, right.v - ref.v}, ddy[2] = {up.u - ref.u, up.v - ref.v};
    auto dayC = day->sample(p.u + spin, p.v, ddx, ddy, &out.level);
    auto nightC = night->sample(p.u + spin, p.v, ddx, ddy);
    double cl = clouds->sample(p.u + spin + cloud, p.v, ddx, ddy)[0];
    out.rgba = Reference::shade(opts, p, dayC, nightC, cl, &t);
    out.lit = t.lit;
    out.lum = 0.3 * nightC[0] + 0.59 * nightC[1] + 0.11 * nightC[2];
    return out;
  }
};

}  // namespace zk::test
