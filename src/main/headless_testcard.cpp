// zenthrak-headless testcard: writes the canvas test card as a PNG.
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "canvas/canvas.h"
#include "main/headless_commands.h"
#include "render/testcard.h"
#include "render/tokens.h"

using namespace zk;

// Draws the canvas test card at a chosen scale and saves it as a PNG. The options are checked
// first, then tokens and typefaces are loaded, and only then is the raster made, drawn, flushed
// and written. Errors leave as exceptions.
ZK_HEADLESS_COMMAND(testcard, "testcard --out FILE [--scale S]   write the canvas test card as PNG",
                    [](const headless::Args& a) {
                      std::string out;
                      double scale = 1;
                      // Options come in pairs, so an odd count means the last word stands alone:
                      // "--out x --scale" reports --scale.
                      if (a.size() % 2) throw std::runtime_error(a.back() + " needs a value");
                      for (size_t i = 0; i + 1 < a.size(); i += 2) {
                        if (a[i] == "--out") out = a[i + 1];
                        else if (a[i] == "--scale") scale = headless::number(a[i + 1], "--scale", 0.1, 4);
                        else throw std::runtime_error("unknown option " + a[i]);
                      }
                      if (out.empty() || !(scale > 0 && scale <= 4)) throw std::runtime_error("need --out FILE");
                      std::string err;
                      if (!loadTokens(err) || !loadTypefaces(err)) throw std::runtime_error(err);
                      // The card is 1200 by 800 at scale 1, so 0.5 gives 600 by 400 pixels.
                      Raster img(int(std::lround(1200 * scale)), int(std::lround(800 * scale)));
                      drawTestCard(img.ctx(), scale);
                      img.flush();
                      if (cairo_surface_write_to_png(img.surface(), out.c_str()) != CAIRO_STATUS_SUCCESS)
                        throw std::runtime_error("cannot write " + out);
                      std::printf("%s\n", out.c_str());
                      return 0;
                    });
