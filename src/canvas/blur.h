// Gaussian blur of an 8-bit alpha region, approximated by three box blurs per direction.
#pragma once
#include <cstdint>
#include <vector>

namespace zk {

// Box width d for a Gaussian of standard deviation sigma (three boxes in sequence).
int boxSizeFor(double sigma);

// Blurs the w × h region at `data` (row pitch `stride`) in place; outside the region counts as 0.
// `scratch` is reused between calls so that a warm blur allocates nothing.
void blurAlpha(uint8_t* data, int stride, int w, int h, double sigma, std::vector<uint8_t>& scratch);

// The same three boxes over one line of n values in place, unrounded; zeros outside. An upright
// rectangle's blur is the product of its two edges' blurs, so its shadow needs no 2-D pass.
// `tmp` holds n values.
void blurLine(float* v, int n, double sigma, float* tmp);

// out[j][i] = ox[i] · oy[j] − ix[i] · iy[j], rounded and held to 0..255, over w × h: the mask of an
// upright rectangle (no inner lines) or frame from its blurred edges.
void rectMask(uint8_t* out, int stride, const float* ox, const float* ix, const float* oy, const float* iy, int w,
              int h);

}  // namespace zk
