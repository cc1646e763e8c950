// The planet drawn on the CPU, for machines whose OpenGL is a software renderer or missing: the same
// picture as the GPU pass, into a plain layer surface.
//
// The globe's geometry never changes for a layer size, so everything but the map look-ups is worked
// out once per size: each pixel's map coordinates, its filter footprint (bilinear where the map is
// magnified, an elliptical weighted average over the right mip level where it is minified, as the
// anisotropic filter does), and its lighting, night side, limb, rim and halo folded into a few factors.
// A frame is then the look-ups and one mix per pixel of the disc, on two threads; the halo is drawn
// once per size.
//
// The layer is redrawn only when the surface or the clouds have moved by REDRAW_STEP layer pixels or
// more at the fastest point of the disc since the last drawing; between drawings it keeps its picture
// and render() reports no change.
#pragma once
#include <memory>

#include "planet/planet.h"

namespace zk {

class Surface;
struct CpuGlobe;

class CpuPlanet final : public PlanetRenderer {
 public:
  // How far the shown globe may fall behind the turning surface, in layer pixels: less than one. The
  // picture is soft (a texel of the finest map spans 1.5 layer pixels where the globe is nearest, more
  // elsewhere) and it drifts steadily in one direction at under 35 pixels a second; a step of one
  // pixel, 20 to 30 times a second, keeps every edge within the pixel it would be drawn in at 60 Hz,
  // and each new picture continues the drift, so no step, judder or flicker can be told from the
  // drawing of every frame. At 60 Hz the fastest point (clouds over the equator facing the viewer)
  // moves about 0.48 layer pixels per frame at 1x and 0.6 at 1.25x: the globe is redrawn every third
  // frame at 1x and every second at 1.25x.
  static constexpr double REDRAW_STEP = 1.0;
  // Drawing ahead (PlanetOptions::drawAhead) shows each picture a frame or two after it was begun:
  // about half a pixel more behind, steadily, so still unseen. A globe this many pixels behind is
  // drawn within the frame instead.
  static constexpr double CATCH_UP = 4.0;

  ~CpuPlanet() override;

  // Draws into the layer at its current size; a new size (or a layer cleared by someone else) is
  // worked out again on the first render that sees it, and redrawn whole.
  PlanetDraw render(double dt, double stageScale) override;
  bool mapsIn() override;
  bool failed() const override;

 private:
  friend std::unique_ptr<CpuPlanet> createCpuPlanet(Surface&, const PlanetOptions&, const PlanetSources&);
  CpuPlanet(Surface& layer, const PlanetOptions& opts);
  std::unique_ptr<CpuGlobe> g_;
};

// A CPU planet drawing into layer. With opts.mapsInBackground the maps decode on other threads and the
// globe fades in once they are in (a map that fails then turns the planet off with one console line);
// without it, this waits for them and throws when a map cannot be had or options are unusable.
std::unique_ptr<CpuPlanet> createCpuPlanet(Surface& layer, const PlanetOptions& opts,
                                           const PlanetSources& sources = defaultPlanetSources());

}  // namespace zk
