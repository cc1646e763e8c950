// iconrender OUTDIR NAME: paints the application icon at every size a desktop asks for, as
// OUTDIR/hicolor/<n>x<n>/apps/NAME.png (the icon theme's own layout, ready to install).
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "canvas/canvas.h"
#include "render/icon.h"
#include "render/tokens.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: iconrender OUTDIR NAME\n");
    return 2;
  }
  std::string error;
  if (!zk::loadTokens(error)) {
    std::fprintf(stderr, "iconrender: %s\n", error.c_str());
    return 1;
  }
  for (int n : zk::ICON_SIZES) {
    std::string size = std::to_string(n) + "x" + std::to_string(n);
    std::filesystem::path dir = std::filesystem::path(argv[1]) / "hicolor" / size / "apps";
    std::filesystem::create_directories(dir);
    zk::Raster img(n, n);
    zk::drawIcon(img.ctx(), n);
    img.flush();
    std::string out = (dir / (std::string(argv[2]) + ".png")).string();
    if (cairo_surface_write_to_png(img.surface(), out.c_str()) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "iconrender: cannot write %s\n", out.c_str());
      return 1;
    }
  }
  return 0;
}
