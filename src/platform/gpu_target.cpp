// Framebuffer targets for GPU-drawn layers: on the window's context, and on a headless EGL context.
#include "platform/gpu_target.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/surface.h"

namespace zk {

// Lets a layer be drawn by the GPU into a texture behind a framebuffer. begin makes the context
// current, creates or resizes the texture and binds the framebuffer; the caller draws, then end
// finishes the frame. EglTarget does this without a window, and its end copies the pixels back
// into the CPU layer. createEglTarget opens a display, picks a config and makes the context
// current before handing over a target that owns the context and its surface. release needs the
// virtual makeCurrent, so a subclass calls it from its own destructor, before this one runs.
GpuTarget::~GpuTarget() = default;

bool GpuTarget::begin(int w, int h) {
  if (unobserved || !makeCurrent()) return false;
  if (!fbo_) {
    glGenFramebuffers(1, &fbo_);
    glGenTextures(1, &tex_);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  // Storage is allocated only when the size changes, so a steady size costs no allocation per
  // frame.
  if (w != width_ || h != height_) {
    glBindTexture(GL_TEXTURE_2D, tex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (glGetError() == GL_OUT_OF_MEMORY) {
      width_ = height_ = 0;  // tried again next time
      throw std::runtime_error("cannot allocate a framebuffer of " + std::to_string(w) + " x " + std::to_string(h));
    }
    width_ = w, height_ = h;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_, 0);
  }
  glViewport(0, 0, w, h);
  return true;
}

void GpuTarget::release() {
  if (fbo_ && makeCurrent()) {
    glDeleteFramebuffers(1, &fbo_);
    glDeleteTextures(1, &tex_);
  }
  // The names are zeroed even when the context cannot be made current, so a second call does
  // nothing.
  fbo_ = tex_ = 0;
}

namespace {

class EglTarget final : public GpuTarget {
 public:
  EglTarget(EGLDisplay d, EGLContext c, EGLSurface s) : display_(d), context_(c), surface_(s) {}
  ~EglTarget() override {
    release();
    // A context that is still current is only marked for deletion, so it is let go first.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    eglDestroyContext(display_, context_);
    // The display is shared by every target of the process: it stays initialised.
  }

  bool makeCurrent() override {
    return eglGetCurrentContext() == context_ || eglMakeCurrent(display_, surface_, surface_, context_);
  }

  void end(Surface& layer) override {
    markDrawn();
    int w = width_, h = height_;
    // A layer of another size is left as it is: the copy below needs both sizes to match.
    if (layer.width() != w || layer.height() != h) return;
    readback_.resize(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, readback_.data());
    // GL rows run bottom up, RGBA bytes; the layer is top down, premultiplied ARGB in native words.
    uint8_t* dst = layer.data();
    for (int y = 0; y < h; ++y) {
      // With h = 4 the layer's row 0 is read from GL row 3; a pixel with bytes 11, 22, 33, FF in
      // hex becomes the word FF112233.
      const uint8_t* s = readback_.data() + size_t(h - 1 - y) * w * 4;
      auto* d = reinterpret_cast<uint32_t*>(dst + size_t(y) * layer.stride());
      for (int x = 0; x < w; ++x, s += 4)
        d[x] = uint32_t(s[3]) << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
    }
    layer.markDirty();
  }

 private:
  EGLDisplay display_;
  EGLContext context_;
  EGLSurface surface_;
  std::vector<uint8_t> readback_;  // kept between frames: no allocation per frame
};

EGLDisplay openDisplay() {
  // Client extensions are asked for without a display; an EGL that lacks this query returns null,
  // hence the test on ext.
  const char* ext = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (ext && std::strstr(ext, "EGL_MESA_platform_surfaceless")) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
      EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      EGLint major, minor;
      if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) return d;
    }
  }
  EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLint major, minor;
  return d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor) ? d : EGL_NO_DISPLAY;
}

}  // namespace

std::unique_ptr<GpuTarget> createEglTarget() {
  EGLDisplay d = openDisplay();
  if (d == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_ES_API)) return nullptr;
  const EGLint configAttrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // eglChooseConfig succeeds even when no config matches, so the count is tested too.
  if (!eglChooseConfig(d, configAttrs, &config, 1, &count) || count < 1) return nullptr;
  const EGLint contextAttrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  EGLContext c = eglCreateContext(d, config, EGL_NO_CONTEXT, contextAttrs);
  if (c == EGL_NO_CONTEXT) return nullptr;
  // Drawing goes to our own framebuffer; a pbuffer is only there for displays that need a surface.
  EGLSurface s = EGL_NO_SURFACE;
  if (!eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c)) {
    const EGLint pbufferAttrs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    s = eglCreatePbufferSurface(d, config, pbufferAttrs);
    if (s == EGL_NO_SURFACE || !eglMakeCurrent(d, s, s, c)) {
      // No target owns the surface or the context yet, so a failure here has to free them by hand.
      if (s != EGL_NO_SURFACE) eglDestroySurface(d, s);
      eglDestroyContext(d, c);
      return nullptr;
    }
  }
  return std::make_unique<EglTarget>(d, c, s);
}

}  // namespace zk
