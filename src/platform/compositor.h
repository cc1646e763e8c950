// Puts the layers on screen: back to front into the stage rectangle, letter-boxed, overlay on top.
#pragma once
#include <cstdint>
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

// Remembers which version of each layer a compositor holds, so only layers drawn into since are
// uploaded again. Slots are the compositor's own (one per layer, one for the overlay).
class UploadTracker {
 public:
  static constexpr int SLOTS = 8;
  // True when s must be uploaded into slot (new pixels or a new size); records that it now is.
  bool take(int slot, const Surface& s);
  void forget() { *this = {}; }  // everything uploads again (a lost context, say)
  unsigned uploads() const { return uploads_; }  // count since construction, for tests and profiles

 private:
  struct Held {
    uint64_t version = 0;
    int w = 0, h = 0;
  } held_[SLOTS];
  unsigned uploads_ = 0;
};

class Compositor {
 public:
  virtual ~Compositor() = default;
  // Uploads the layers that changed and draws the frame; overlay: window-sized surface for page-pixel
  // elements (loading screen, error box), or null. Hidden layers are neither uploaded nor drawn.
  virtual void compose(const LayerStack& layers, PixelRect stage, const Surface* overlay) = 0;
  // Shows the composed frame; may wait for the display.
  virtual void swap() = 0;
  void present(const LayerStack& layers, PixelRect stage, const Surface* overlay) {
    compose(layers, stage, overlay);
    swap();
  }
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
