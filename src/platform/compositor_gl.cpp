// OpenGL ES 3.0 compositor: each layer is a texture drawn as one quad with premultiplied blending.
#include <GLES3/gl3.h>
#include <SDL.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/compositor.h"
#include "platform/gpu_target.h"

namespace zk {

namespace {

// CPU surfaces are stored top row first, framebuffers bottom row first.
const char* VERTEX = R"(#version 300 es
layout(location = 0) in vec2 pos;
uniform bool gpuLayer;
out vec2 uv;
void main() {
  uv = gpuLayer ? pos : vec2(pos.x, 1.0 - pos.y);
  gl_Position = vec4(pos * 2.0 - 1.0, 0.0, 1.0);
})";

// Two programs with no branch per pixel, which software renderers draw on their fastest path. Cairo's
// ARGB32 sits in memory as B, G, R, A: swizzled here instead of converted on the CPU.
const char* FRAGMENT_CPU = R"(#version 300 es
precision mediump float;
in vec2 uv;
uniform sampler2D layer;
out vec4 color;
void main() { color = texture(layer, uv).bgra; })";

const char* FRAGMENT_GPU = R"(#version 300 es
precision mediump float;
in vec2 uv;
uniform sampler2D layer;
out vec4 color;
void main() { color = texture(layer, uv); })";

GLuint compile(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[512];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    std::fprintf(stderr, "[zenthrak] compositor shader: %s\n", log);
  }
  return s;
}

struct Texture {
  GLuint id = 0;
  int w = 0, h = 0;  // allocated size
  GLint filter = 0;  // the filter last set on it
};

// A texture drawn at its own size samples each texel at its centre: the nearest texel is what linear
// filtering gives there, at a fraction of the cost on software renderers.
GLint filterFor(int texW, int texH, int viewW, int viewH) {
  return texW == viewW && texH == viewH ? GL_NEAREST : GL_LINEAR;
}

void setFilter(GLint& current, GLint filter) {
  if (current == filter) return;
  current = filter;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

GLuint link(const char* fragment) {
  GLuint p = glCreateProgram();
  GLuint vs = compile(GL_VERTEX_SHADER, VERTEX), fs = compile(GL_FRAGMENT_SHADER, fragment);
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(fs);
  return p;
}

class GlCompositor final : public Compositor {
 public:
  GlCompositor(SDL_Window* w, SDL_GLContext ctx, const char* device)
      : window_(w),
        ctx_(ctx),
        device_(device),
        planet_(std::make_unique<WindowGpuTarget>(
            [w, ctx] { return SDL_GL_GetCurrentContext() == ctx || SDL_GL_MakeCurrent(w, ctx) == 0; })) {
    cpuProgram_ = link(FRAGMENT_CPU);
    gpuProgram_ = link(FRAGMENT_GPU);
    const float quad[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    for (GLuint p : {cpuProgram_, gpuProgram_}) {
      glUseProgram(p);
      glUniform1i(glGetUniformLocation(p, "layer"), 0);
      glUniform1i(glGetUniformLocation(p, "gpuLayer"), p == gpuProgram_);
    }
  }

  ~GlCompositor() override {
    planet_.reset();  // frees its framebuffer while the context still exists
    for (auto& t : tex_) glDeleteTextures(1, &t.id);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(cpuProgram_);
    glDeleteProgram(gpuProgram_);
    SDL_GL_DeleteContext(ctx_);
  }

  void compose(const LayerStack& layers, PixelRect stage, const Surface* overlay) override {
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    // The planet drew on this context with its own program and framebuffer since the last frame.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(cpuProgram_);
    glBindVertexArray(vao_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // layers are premultiplied
    glViewport(0, 0, dw, dh);
    glClearColor(((PAGE_BG >> 16) & 255) / 255.f, ((PAGE_BG >> 8) & 255) / 255.f, (PAGE_BG & 255) / 255.f, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    glViewport(stage.x, dh - stage.y - stage.h, stage.w, stage.h);
    view_[0] = stage.w, view_[1] = stage.h;
    draw(0, layers.bg);
    if (layers.planetVisible) {
      // Drawn on the GPU straight into its framebuffer: no upload, no read-back.
      if (planet_->drawn()) drawGpu(planet_->texture(), layers.planet);
      else draw(1, layers.planet);
    }
    if (layers.orbitVisible) draw(2, layers.orbit);
    draw(3, layers.game);
    draw(4, layers.fx);
    if (overlay) {
      glViewport(0, 0, dw, dh);
      view_[0] = dw, view_[1] = dh;
      draw(5, *overlay);
    }
  }

  void swap() override { SDL_GL_SwapWindow(window_); }

  const char* name() const override { return "gles3"; }
  const char* device() const override { return device_.c_str(); }
  GpuTarget* planetTarget() override { return planet_.get(); }

 private:
  // The planet's framebuffer has its layer's size.
  void drawGpu(unsigned texture, const Surface& layer) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (texture != planetTex_) planetTex_ = texture, planetFilter_ = 0;
    setFilter(planetFilter_, filterFor(layer.width(), layer.height(), view_[0], view_[1]));
    glUseProgram(gpuProgram_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glUseProgram(cpuProgram_);
  }

  void draw(int slot, const Surface& s) {
    if (!s.cairo()) return;
    Texture& t = tex_[slot];
    glActiveTexture(GL_TEXTURE0);
    if (!t.id) glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    // The texture keeps the last pixels it was given: a layer nobody drew into is drawn as it was.
    if (!uploads_.take(slot, s)) {
      setFilter(t.filter, filterFor(t.w, t.h, view_[0], view_[1]));
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      return;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, s.stride() / 4);
    if (t.w != s.width() || t.h != s.height()) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s.width(), s.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, s.data());
      // A texture the driver could not allocate shows nothing: say so, and try again next frame.
      if (glGetError() == GL_OUT_OF_MEMORY) {
        uploads_.forget();
        t.w = t.h = 0;
        throw std::runtime_error("cannot allocate a layer texture of " + std::to_string(s.width()) + " x " +
                                 std::to_string(s.height()));
      }
      t.w = s.width(), t.h = s.height();
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.w, t.h, GL_RGBA, GL_UNSIGNED_BYTE, s.data());
    }
    setFilter(t.filter, filterFor(t.w, t.h, view_[0], view_[1]));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }

  SDL_Window* window_;
  SDL_GLContext ctx_;
  std::string device_;  // GL_RENDERER
  GLuint cpuProgram_ = 0, gpuProgram_ = 0, vao_ = 0, vbo_ = 0;
  Texture tex_[6];
  int view_[2] = {0, 0};  // the viewport the layers are drawn into
  unsigned planetTex_ = 0;
  GLint planetFilter_ = 0;
  std::unique_ptr<WindowGpuTarget> planet_;
  UploadTracker uploads_;
};

}  // namespace

std::unique_ptr<Compositor> createGlCompositor(SDL_Window* window) {
  SDL_GLContext ctx = SDL_GL_CreateContext(window);
  if (!ctx) return nullptr;
  int major = 0;
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
  const GLubyte* device = SDL_GL_MakeCurrent(window, ctx) == 0 ? glGetString(GL_RENDERER) : nullptr;
  if (!device || major < 3) {
    SDL_GL_DeleteContext(ctx);
    return nullptr;
  }
  // Follow the display's refresh; adaptive if the driver has it.
  if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  return std::make_unique<GlCompositor>(window, ctx, reinterpret_cast<const char*>(device));
}

}  // namespace zk
