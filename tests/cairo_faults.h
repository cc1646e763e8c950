// Cairo running out of memory, on demand: while refuseSurfaces is set, the test binary's
// cairo_image_surface_create gives Cairo's stand-in for a surface it could not make.
#pragma once
#include <atomic>

namespace zk::test {
extern std::atomic<bool> refuseSurfaces;
}  // namespace zk::test
