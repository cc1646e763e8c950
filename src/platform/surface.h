// A CPU pixel surface: premultiplied ARGB32 in a Cairo image surface, the backing store of a layer.
#pragma once
#include <cairo.h>

#include <algorithm>
#include <cstdint>

#include "platform/row_spans.h"

namespace zk {

class Surface {
 public:
  Surface() = default;
  Surface(int w, int h) { resize(w, h); }
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  Surface(Surface&& o) noexcept;
  Surface& operator=(Surface&& o) noexcept;

  // Setting a size clears the pixels, even when the size does not change.
  void resize(int w, int h);
  void clear();

  int width() const { return w_; }
  int height() const { return h_; }
  cairo_surface_t* cairo() const { return s_; }
  uint8_t* data() const;  // flushed for direct access; call markDirty() after writing
  int stride() const;
  void markDirty() const;
  // Say that pixels were drawn here this frame without clear() (a copy over every pixel, say).
  void markDrawn() { version_ = nextVersion(), damage_.all = true; }
  // The same, where the pixels changed only within `where` (rows of this surface).
  void markDrawn(const RowSpans& where) { version_ = nextVersion(), damage_.add(where, h_); }

  // Where the pixels changed since forgetDamage(), for a compositor that sends only that to the screen.
  // Whatever changes them without saying where (resize, clear, markDirty, markDrawn()) counts as
  // everywhere.
  const RowSpans& damage() const { return damage_; }
  void forgetDamage() const { damage_.forget(); }
  // For whoever drew it and knows better than its own markDirty(): whatever changed since the damage was
  // last forgotten lies within b.
  void changedOnlyWithin(const PixelBox& b) const {
    damage_.forget();
    damage_.add({std::max(b.x0, 0), std::max(b.y0, 0), std::min(b.x1, w_), std::min(b.y1, h_)}, h_);
  }

  // Changes whenever the pixels may have changed (resize, clear, markDirty, markDrawn); never repeats
  // across surfaces, so a compositor can tell whether a layer needs uploading again.
  uint64_t version() const { return version_; }

  // Pixel as straight (non-premultiplied) RGBA, for tests and probes.
  struct RGBA {
    uint8_t r, g, b, a;
  };
  RGBA at(int x, int y) const;

  bool writePng(const char* path) const;

 private:
  static uint64_t nextVersion();
  cairo_surface_t* s_ = nullptr;
  int w_ = 0, h_ = 0;
  mutable uint64_t version_ = nextVersion();
  mutable RowSpans damage_;  // everywhere, to begin with
};

}  // namespace zk
