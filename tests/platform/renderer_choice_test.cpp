// Which way the window draws: the GL renderer's name, no GL at all, a GPU device or none, and
// ZENTHRAK_RENDERER.
#include <gtest/gtest.h>

#include "platform/renderer_choice.h"

namespace zk {
namespace {

TEST(RendererChoice, SoftwareRenderersNoGlAndTheSettingDecide) {
  const char* llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
  const char* intel = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)";
  struct Case {
    const char* setting;  // ZENTHRAK_RENDERER, null when unset
    const char* gl;       // GL_RENDERER, null without a context
    Renderer want;
  } cases[] = {
      {nullptr, intel, Renderer::gl},
      {nullptr, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", Renderer::gl},  // LLVM, not llvmpipe
      {nullptr, "NVIDIA GeForce GTX 1060/PCIe/SSE2", Renderer::gl},
      {nullptr, llvmpipe, Renderer::cpu},
      {nullptr, "softpipe", Renderer::cpu},
      {nullptr, "Software Rasterizer", Renderer::cpu},
      {nullptr, "Mesa X11 swrast", Renderer::cpu},
      {nullptr, "Google SwiftShader", Renderer::cpu},
      {nullptr, "GDI Generic", Renderer::cpu},
      {nullptr, nullptr, Renderer::cpu},
      {"", llvmpipe, Renderer::cpu},
      {"", intel, Renderer::gl},
      {"gl", llvmpipe, Renderer::gl},
      {"GL", llvmpipe, Renderer::gl},
      {"gl", nullptr, Renderer::cpu},  // nothing to force
      {"cpu", intel, Renderer::cpu},
      {"Cpu", intel, Renderer::cpu},
      {"vulkan", intel, Renderer::gl},  // not a setting: decided as if unset
      {"vulkan", llvmpipe, Renderer::cpu},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chooseRenderer(c.setting, c.gl), c.want)
        << (c.setting ? c.setting : "(unset)") << " / " << (c.gl ? c.gl : "(no GL)");
}

TEST(RendererChoice, AGlContextIsMadeOnlyWhereItCanTellSomething) {
  struct Case {
    const char* setting;
    bool gpuDevice, want;
  } cases[] = {
      {nullptr, true, true},  {nullptr, false, false}, {"", true, true},      {"", false, false},
      {"gl", false, true},    {"GL", true, true},      {"cpu", true, false},  {"CPU", false, false},
      {"vulkan", true, true}, {"vulkan", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wantsGlContext(c.setting, c.gpuDevice), c.want)
        << (c.setting ? c.setting : "(unset)") << (c.gpuDevice ? " with" : " without") << " a GPU device";
}

}  // namespace
}  // namespace zk
