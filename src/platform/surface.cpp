// CPU pixel surfaces.
#include "platform/surface.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace zk {

Surface::~Surface() {
  if (s_) cairo_surface_destroy(s_);
}

// Counts from 1, so 0 is never handed out. Relaxed order is enough: the number only has to be
// unique and publishes no other data.
uint64_t Surface::nextVersion() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// version_ and damage_ are not taken over: their initialisers give this surface a fresh version
// and damage everywhere. o is left with a null s_, so its destructor frees nothing.
Surface::Surface(Surface&& o) noexcept : s_(std::exchange(o.s_, nullptr)), w_(o.w_), h_(o.h_) {}

// Swapping leaves the old pixels to o, whose destructor frees them. Both surfaces now hold other
// pixels, so both get a new version and damage everywhere.
Surface& Surface::operator=(Surface&& o) noexcept {
  std::swap(s_, o.s_);
  std::swap(w_, o.w_);
  std::swap(h_, o.h_);
  version_ = nextVersion(), o.version_ = nextVersion();
  damage_.all = o.damage_.all = true;
  return *this;
}

void Surface::resize(int w, int h) {
  w = std::max(w, 1), h = std::max(h, 1);
  version_ = nextVersion();
  damage_.all = true;
  if (s_ && w == w_ && h == h_) {
    clear();
    return;
  }
  cairo_surface_t* fresh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);  // zero-filled: transparent
  // Cairo reports a failed creation through the surface's status, not a null pointer. The old
  // surface is destroyed only after this check, so a throw leaves s_, w_ and h_ as they were.
  if (cairo_surface_status(fresh) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(fresh);  // the old pixels stay
    throw std::runtime_error("cannot allocate a layer surface of " + std::to_string(w) + " x " + std::to_string(h));
  }
  if (s_) cairo_surface_destroy(s_);
  s_ = fresh;
  w_ = w, h_ = h;
}

void Surface::clear() {
  version_ = nextVersion();
  damage_.all = true;
  if (!s_) return;
  // Cairo wants a flush before its memory is touched directly and a dirty mark after, or it may go
  // on working from stale pixels.
  cairo_surface_flush(s_);
  std::memset(cairo_image_surface_get_data(s_), 0, size_t(stride()) * h_);
  cairo_surface_mark_dirty(s_);
}

uint8_t* Surface::data() const {
  if (!s_) return nullptr;
  cairo_surface_flush(s_);
  return cairo_image_surface_get_data(s_);
}

int Surface::stride() const { return s_ ? cairo_image_surface_get_stride(s_) : 0; }

void Surface::markDirty() const {
  version_ = nextVersion();
  damage_.all = true;
  if (s_) cairo_surface_mark_dirty(s_);
}

Surface::RGBA Surface::at(int x, int y) const {
  if (!s_ || x < 0 || y < 0 || x >= w_ || y >= h_) return {0, 0, 0, 0};
  uint32_t p;
  std::memcpy(&p, data() + size_t(y) * stride() + size_t(x) * 4, 4);
  uint8_t a = p >> 24;
  // Divides by alpha with rounding: c 64 at a 128 gives (16320 + 64) / 128 = 128. A channel above
  // its alpha is capped at 255, and alpha 0 gives 0 instead of a division by zero.
  auto un = [a](uint32_t c) { return a ? uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)) : uint8_t(0); };
  return {un((p >> 16) & 255), un((p >> 8) & 255), un(p & 255), a};
}

bool Surface::writePng(const char* path) const {
  if (!s_) return false;
  // The PNG holds straight colour, which Cairo gets by dividing by alpha. A premultiplied channel above
  // its alpha (light added over a faint edge: the layer composes fine, it saturates) would wrap
  // around in that division, so such channels are first clamped to their alpha.
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w_, h_);
  if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(copy);
    return false;
  }
  cairo_surface_flush(copy);
  const uint8_t* from = data();
  uint8_t* to = cairo_image_surface_get_data(copy);
  const int fromStride = stride(), toStride = cairo_image_surface_get_stride(copy);
  for (int y = 0; y < h_; ++y) {
    const uint32_t* in = reinterpret_cast<const uint32_t*>(from + size_t(y) * size_t(fromStride));
    uint32_t* out = reinterpret_cast<uint32_t*>(to + size_t(y) * size_t(toStride));
    for (int x = 0; x < w_; ++x) {
      uint32_t p = in[x], a = p >> 24;
      // Red 20 under alpha 10 becomes 10, which divides back to a full 255.
      uint32_t r = std::min((p >> 16) & 255, a), g = std::min((p >> 8) & 255, a), b = std::min(p & 255, a);
      out[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  cairo_surface_mark_dirty(copy);
  bool ok = cairo_surface_write_to_png(copy, path) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(copy);
  return ok;
}

}  // namespace zk
