// Puts the layers on screen: back to front into the stage rectangle, letter-boxed, overlay on top.
#pragma once
#include <memory>

#include "platform/layer_stack.h"

struct SDL_Window;

namespace zk {

class GpuTarget;

// Integer window-pixel rectangle the layers are drawn into.
struct PixelRect {
  int x, y, w, h;
};
PixelRect snap(const StageRect& r);

class Compositor {
 public:
  virtual ~Compositor() = default;
  // overlay: window-sized surface for page-pixel elements (loading screen, error box), or null.
  virtual void present(const LayerStack& layers, PixelRect stage, const Surface* overlay) = 0;
  virtual const char* name() const = 0;
  // Where the planet layer is drawn on the GPU; null when this compositor has no GL context.
  virtual GpuTarget* planetTarget() { return nullptr; }
};

// OpenGL ES 3.0 on the window's context; null when the window has no usable GL context.
std::unique_ptr<Compositor> createGlCompositor(SDL_Window* window);
// Software fallback through the window surface.
std::unique_ptr<Compositor> createCpuCompositor(SDL_Window* window);

// The same composition on the CPU into out (sized to the window), for the software path and PNGs.
void composeTo(Surface& out, const LayerStack& layers, PixelRect stage, const Surface* overlay);

}  // namespace zk
