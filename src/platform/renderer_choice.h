// Which way the window draws: OpenGL ES on the GPU, or composition on the CPU presented through the
// window surface. A software GL renderer does on the CPU what the CPU path does better (it updates
// only what changed, and never runs the pixels through a rasterizer), so it counts as no GPU.
#pragma once
#include <string_view>

namespace zk {

enum class Renderer { gl, cpu };

// Whether a GL_RENDERER string names a renderer that runs on the CPU (Mesa's llvmpipe, softpipe and
// swrast, and the like).
bool isSoftwareRenderer(std::string_view glRenderer);

// The choice for the window. setting: the ZENTHRAK_RENDERER variable ("gl", "cpu"; null, empty or
// anything else: decided here). glRenderer: the GL_RENDERER string of the window's context, or null
// when no context could be had. "gl" takes any context there is; without one the CPU path is the only
// one left.
Renderer chooseRenderer(const char* setting, const char* glRenderer);

// Whether the window should make a GL context to learn its renderer. Not when the CPU path is asked
// for; and unless GL is, not without a GPU's device node (gpuDevice): the only GL there can be then is
// a software renderer, whose context alone takes a good part of the first frame's time to make.
bool wantsGlContext(const char* setting, bool gpuDevice);

// Whether this system has a GPU's device node (a DRM card or render node, NVIDIA's, WSL's).
bool gpuDevicePresent();

}  // namespace zk
