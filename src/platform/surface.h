// A CPU pixel surface: premultiplied ARGB32 in a Cairo image surface, the backing store of a layer.
#pragma once
#include <cairo.h>

#include <cstdint>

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
  void markDrawn() { version_ = nextVersion(); }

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
};

}  // namespace zk
