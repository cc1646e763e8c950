// A layer drawn with OpenGL ES 3.0 into a framebuffer of its own, on a context that the host owns.
#pragma once
#include <functional>
#include <memory>

namespace zk {

class Surface;

class GpuTarget {
 public:
  virtual ~GpuTarget();
  // Makes the host's context current; false when it is gone (the window closed).
  virtual bool makeCurrent() = 0;
  // Makes the context current and binds a w × h framebuffer and viewport for drawing; false as above,
  // and while unobserved.
  bool begin(int w, int h);
  // The frame is drawn. A window composites the framebuffer as it is; a headless target copies it
  // into layer, which has the framebuffer's size.
  virtual void end(Surface& layer) = 0;

  // Set by a headless host while nothing looks at the frames: begin() declines and the layer keeps its
  // last picture, while whatever draws on it goes on with its own state.
  bool unobserved = false;

  unsigned texture() const { return tex_; }  // the framebuffer's colour texture; 0 before the first begin
  bool drawn() const { return drawn_; }      // true once a frame was drawn into it

 protected:
  void markDrawn() { drawn_ = true; }
  void release();  // frees the framebuffer; derived destructors call it while their context lives
  int width_ = 0, height_ = 0;

 private:
  unsigned fbo_ = 0, tex_ = 0;
  bool drawn_ = false;
};

// A target on the window's context, composited by the GL compositor without a read-back.
class WindowGpuTarget final : public GpuTarget {
 public:
  explicit WindowGpuTarget(std::function<bool()> makeCurrent) : current_(std::move(makeCurrent)) {}
  ~WindowGpuTarget() override { release(); }
  bool makeCurrent() override { return current_(); }
  void end(Surface&) override { markDrawn(); }

 private:
  std::function<bool()> current_;
};

// A windowless OpenGL ES 3.0 context through EGL (surfaceless, else a 1 × 1 pbuffer); every end()
// reads the framebuffer back into the layer. Null when no such context can be made.
std::unique_ptr<GpuTarget> createEglTarget();

}  // namespace zk
