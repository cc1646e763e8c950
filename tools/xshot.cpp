// xshot: writes the X root window (or the window with a given title) to a PNG, for scripted play-throughs.
//   xshot OUT.png [TITLE]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <cstdint>
#include <cstdio>

#include "xwindow.h"

// Copies one window's pixels from the X server into a cairo surface, which cairo encodes as the
// PNG; exits 2 on bad usage, 1 when a later step fails.
int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: xshot OUT.png [TITLE]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "xshot: no X display\n");
    return 1;
  }
  // The title must match exactly, and hidden windows count too, since viewable stays false.
  Window w = argc == 3 ? zk::findWindowByName(d, DefaultRootWindow(d), argv[2]) : DefaultRootWindow(d);
  if (!w) {
    std::fprintf(stderr, "xshot: no window titled %s\n", argv[2]);
    return 1;
  }
  XWindowAttributes a;
  XGetWindowAttributes(d, w, &a);
  XImage* im = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!im) {
    std::fprintf(stderr, "xshot: cannot read the window\n");
    return 1;
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
  unsigned char* px = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // Rows are stepped by stride, in bytes, as cairo may pad them; the mask keeps the low 24 bits,
  // so 0xff102030 becomes 0x102030.
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      reinterpret_cast<uint32_t*>(px + y * stride)[x] = uint32_t(XGetPixel(im, x, y) & 0xffffff);
  // Cairo must be told of pixels written directly before it reads the surface again.
  cairo_surface_mark_dirty(s);
  int rc = cairo_surface_write_to_png(s, argv[1]) == CAIRO_STATUS_SUCCESS ? 0 : 1;
  cairo_surface_destroy(s);
  XDestroyImage(im);
  XCloseDisplay(d);
  return rc;
}
