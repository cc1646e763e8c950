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

}  // namespace zk
