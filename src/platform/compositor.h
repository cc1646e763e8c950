// Puts the layers on screen: back to front into the stage rectangle, letter-boxed, overlay on top.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/layer_stack.h"
#include "platform/row_spans.h"

struct SDL_Surface;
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
  // The GL renderer it draws with (GL_RENDERER); null without GL.
  virtual const char* device() const { return nullptr; }
  // Where the planet layer is drawn on the GPU; null when this compositor has no GL context.
  virtual GpuTarget* planetTarget() { return nullptr; }
  // The next frame is drawn whole (the window was uncovered, say).
  virtual void invalidate() {}
};

// OpenGL ES 3.0 on the window's context; null when the window has no usable GL context.
std::unique_ptr<Compositor> createGlCompositor(SDL_Window* window);
// Composition on the CPU, presented through the window surface: where a shown layer changed since the
// last frame (the layers note where) is composed again and sent to the screen, and nothing else.
class CpuCompositor final : public Compositor {
 public:
  static constexpr size_t MAX_BOXES = 16;  // boxes sent per frame; past that, one around them all

  explicit CpuCompositor(SDL_Window* window);
  ~CpuCompositor() override;
  CpuCompositor(const CpuCompositor&) = delete;
  CpuCompositor& operator=(const CpuCompositor&) = delete;

  void compose(const LayerStack& layers, PixelRect stage, const Surface* overlay) override;
  void swap() override;  // sends updated(); nothing when it is empty
  const char* name() const override { return "cpu"; }
  void invalidate() override { invalid_ = true; }
  // The window pixels the last compose drew and the next swap sends; empty when the screen is up to date.
  const std::vector<PixelBox>& updated() const { return boxes_; }

 private:
  bool attach(SDL_Surface* ws);  // true when the window surface is new: everything is drawn
  void detach();
  void noteChanges(const Surface& layer, PixelRect stage);

  SDL_Window* window_;
  void* pixels_ = nullptr;  // the window surface composed into, and its size
  int width_ = 0, height_ = 0;
  bool direct_ = false;     // composed straight into the window surface, else into aside_ and converted
  Surface aside_;
  cairo_surface_t* target_ = nullptr;
  cairo_t* cr_ = nullptr;
  UploadTracker tracker_;
  RowSpans damage_;  // window pixels to compose this frame
  std::vector<PixelBox> boxes_;
  PixelRect stage_{};
  bool planetShown_ = false, orbitShown_ = false, overlayShown_ = false, invalid_ = true;
};
std::unique_ptr<Compositor> createCpuCompositor(SDL_Window* window);

// The same composition on the CPU into out (sized to the window), for the software path and PNGs.
void composeTo(Surface& out, const LayerStack& layers, PixelRect stage, const Surface* overlay);

}  // namespace zk
