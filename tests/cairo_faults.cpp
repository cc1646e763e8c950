// The test binary's cairo_image_surface_create, in front of Cairo's own (see cairo_faults.h).
#include "cairo_faults.h"

#include <cairo.h>
#include <dlfcn.h>

namespace zk::test {
std::atomic<bool> refuseSurfaces{false};
}  // namespace zk::test

extern "C" cairo_surface_t* cairo_image_surface_create(cairo_format_t format, int width, int height) {
  using Create = cairo_surface_t* (*)(cairo_format_t, int, int);
  static const Create cairo = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "cairo_image_surface_create"));
  // An impossible size makes Cairo hand out the same inert error surface that a failed allocation does.
  if (zk::test::refuseSurfaces) return cairo(format, -1, -1);
  return cairo(format, width, height);
}
