// The CPU planet's data and its per-frame kernels: the maps as the look-ups want them, what is worked
// out once per layer size, and the look-up and mix of one row of the disc.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zk::cpuplanet {

// Day and night colours side by side, one 8-byte texel (day R, G, B, night R, G, B, 0, 0) per map
// texel, for the band of rows the stage can show at this mip level. Each stored row goes on for PAD
// texels on both sides, wrapped around the map, and the band has one row more than it holds (its last
// again): a bilinear pair or a footprint never needs to wrap or clamp.
struct DayNightLevel {
  static constexpr int PAD = 24, BYTES = 8;
  int w = 0, h = 0;          // the level's size in texels
  int first = 0, rows = 0;   // map rows [first, first + rows) are stored
  size_t stride = 0;         // texels per stored row: w + 2 PAD
  std::vector<uint64_t> px;  // (rows + 1) * stride texels
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(px.data()); }
  // Where texel x (-PAD <= x < w + PAD) of map row y (clamped to the map, as the sampler does, and to
  // the band) is stored, in texels.
  size_t at(int y, int x) const;
};

// The clouds' red channel, every row, laid out as above.
struct CloudLevel {
  static constexpr int PAD = 24, BYTES = 1;
  int w = 0, h = 0;
  size_t stride = 0;
  std::vector<uint8_t> px;
  const uint8_t* data() const { return px.data(); }
  size_t at(int y, int x) const;
};

struct Maps {
  std::vector<DayNightLevel> dayNight;  // mip levels, 0 the full map
  std::vector<CloudLevel> clouds;
};

// One minified pixel's elliptical footprint on one map: the texels of level `level` at (U, V) from the
// pixel's map position where q = a U^2 + b U V + c V^2 < 1024 weigh exp(-2 q / 1023), the rest nothing.
// As the map turns, the pixel's position moves between whole texels n and n + 1 (tu = n + phase), and
// U = du - phase for the texel du columns on: so q = alpha + beta phase + a phase^2 per texel.
struct Ewa {
  uint32_t pixel;  // index among the disc's pixels
  uint32_t first;  // its candidate texels, in Geometry::ewaTexels, a whole number of groups of eight
  uint16_t count;
  int16_t level;
  float a;
};

// The texels that lie in a footprint at some phase: where each is stored (in texels from the level's
// start, for n = 0) and its q's terms. A footprint's list is filled up to groups of eight with texels
// that weigh nothing (alpha far beyond the ellipse).
struct EwaTexels {
  std::vector<int32_t> offset;
  std::vector<float> alpha, beta;
  size_t size() const { return offset.size(); }
  void push(int32_t o, float a, float b) { offset.push_back(o), alpha.push_back(a), beta.push_back(b); }
};

// Everything about a layer size that does not change as the globe turns.
struct Geometry {
  int w = 0, h = 0;
  double scale = 0;
  // The disc's pixels (those a frame redraws) row by row: row y holds [x0, x1), which are pixels
  // start[y] .. start[y] + x1 - x0 of the arrays below.
  std::vector<int> x0, x1, start;
  size_t count = 0;
  // Per disc pixel. u: the map column of the day and night maps' bilinear pair at spin 0, as a
  // fraction of a turn in 32-bit fixed point, half a texel west of the pixel's position so that the
  // whole texels are the pair's first; row, wy: where the pair's upper row is stored (bytes from the
  // band's first row) and the two rows' weights out of 128 (lower << 16 | upper); rowC, wyC the same
  // for the clouds.
  std::vector<uint32_t> u, row, rowC, wy, wyC;
  // The light folded into factors (see mixRow): colour = kDay * day colour + kNight * night colour +
  // add, where the rim's fade, the limb, the terminator and the halo under the rim are in add. kNight
  // and kSpec are fractions (1.0 = 65535), kDay and add colours (1.0 = 16384).
  std::vector<uint16_t> kDay, kNight, kSpec, addR, addG, addB;
  std::vector<uint8_t> alpha;
  // Minified pixels of the day and night maps and of the clouds, by layer row: ewaStart[y] .. ewaStart[y + 1].
  std::vector<Ewa> ewa, ewaC;
  EwaTexels ewaTexels;
  std::vector<int> ewaStart, ewaCStart;
  // The picture that does not turn, premultiplied ARGB: the halo, and 0 on the disc and beyond.
  std::vector<uint32_t> still;
  // Layer pixels the fastest point of the disc moves per turn of the surface or the clouds.
  double pixelsPerTurn = 0;
  int discTop = 0, discBottom = 0, discLeft = 0, discRight = 0;  // the disc's pixels: [left, right) x [top, bottom)
  int split = 0;  // rows [0, split) on one thread, the rest on the other, for equal work
};

// What one frame needs besides the geometry.
struct Frame {
  uint32_t spin;    // the surface's turn, 32-bit fixed point
  uint32_t cloud;   // the clouds' map column relative to the day map's: turn and texel centres
  uint16_t fade;    // 1.0 = 65535
};

// Looks up the maps for row y's disc pixels: day R G B, night R G B and cloud as 1.0 = 65535, eight
// numbers per pixel (the last unused) into out, which holds the row's pixels rounded up to sixteen, in
// the order mixRow takes them.
void lookUpRow(const Maps& maps, const Geometry& g, int y, const Frame& f, uint16_t* out);

// Mixes row y's looked-up values into premultiplied ARGB pixels at dst (the layer row's x0).
void mixRow(const Geometry& g, int y, const uint16_t* looked, uint16_t fade, uint32_t* dst);

// Keeps to the instructions every x86-64 has (SSE2) even where AVX2 is there: for tests, which hold
// both ways to the same pixels. Not while a frame draws.
void useBaselineOnly(bool only);

}  // namespace zk::cpuplanet
