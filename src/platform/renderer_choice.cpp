// The renderer choice.
#include "platform/renderer_choice.h"

#include <cctype>
#include <filesystem>
#include <string>

namespace zk {

namespace {

// Settles the renderer in two steps: wantsGlContext() tells from the setting and the device nodes
// whether a context is worth making, then chooseRenderer() decides from the context's renderer
// string. Both compare the setting in lower case.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool isSoftwareRenderer(std::string_view glRenderer) {
  const std::string r = lower(glRenderer);
  // Matched as substrings, since drivers add versions and other details around the name.
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader", "lavapipe",
                           "gdi generic", "basic render driver", "apple software renderer"})
    if (r.find(name) != std::string::npos) return true;
  return false;
}

bool wantsGlContext(const char* setting, bool gpuDevice) {
  const std::string asked = setting ? lower(setting) : "";
  return asked == "gl" || (asked != "cpu" && gpuDevice);
}

bool gpuDevicePresent() {
  std::error_code ec;
  for (const char* node : {"/dev/nvidia0", "/dev/dxg"})
    if (std::filesystem::exists(node, ec)) return true;
  // With an error code passed, a missing /dev/dri gives an empty loop instead of an exception.
  for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return false;
}

Renderer chooseRenderer(const char* setting, const char* glRenderer) {
  const std::string asked = setting ? lower(setting) : "";
  // A missing context outranks the setting, so even "gl" ends at the CPU here.
  if (asked == "cpu" || !glRenderer) return Renderer::cpu;
  if (asked == "gl") return Renderer::gl;
  return isSoftwareRenderer(glRenderer) ? Renderer::cpu : Renderer::gl;
}

}  // namespace zk
