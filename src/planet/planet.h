// The turning Earth behind the HUD: one full-screen triangle and one fragment program that ray-casts
// a sphere and samples day, night-lights and cloud maps.
#pragma once
#include <array>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "platform/jpeg.h"

namespace zk {

class GpuTarget;
class Surface;

struct PlanetOptions {
  std::array<double, 2> center;  // sphere centre, stage units, y down
  double radius;                 // stage units
  double periodSeconds = 240;    // seconds per turn of the surface
  std::array<double, 3> sun = {-0.6, 0.45, -0.66};  // towards the sun: x right, y up, z to the viewer
  double spin = 0.3;             // starting rotation, turns
  double tilt = 1.05;            // pole tipped away from the viewer, radians
  // The maps decode while frames go on and reach the GPU one per frame; the globe shows once all
  // three are in, and a map that fails then turns the planet off with one console line.
  bool mapsInBackground = false;
};

// Where the program and the three maps come from; tests put broken or synthetic ones in their place.
struct PlanetSources {
  std::string vertex, fragment;
  std::function<RgbImage(const std::string& path)> loadImage;  // throws when an image cannot be had
};
PlanetSources defaultPlanetSources();  // the shaders below and the maps from the asset store

extern const char* const PLANET_VERTEX;
extern const char* const PLANET_FRAGMENT;
extern const char* const PLANET_MAPS[3];  // day, night lights, clouds: texture units 0, 1, 2

class Planet {
 public:
  ~Planet();
  Planet(const Planet&) = delete;
  Planet& operator=(const Planet&) = delete;

  // Turns the surface by dt seconds and draws the layer; stageScale is its pixels per stage unit.
  void render(double dt, double stageScale);
  // Waits until the GPU has drawn the frame: profiles call it so the pass is timed where it happens,
  // not in whatever later call makes the driver wait.
  void finish();
  // True once every map is on the GPU; before that, takes in at most one that has decoded.
  bool mapsIn();

  double spin;        // turns, grows without bound
  double cloud = 0;   // turns of cloud drift

 private:
  friend std::unique_ptr<Planet> createPlanet(GpuTarget*, Surface&, const PlanetOptions&, const PlanetSources&);
  Planet(GpuTarget& target, Surface& layer, const PlanetOptions& opts);
  void build(const PlanetSources& sources);
  void upload(int i, const RgbImage& im);
  void drawWithinReach(int w, int h, double scale);

  GpuTarget& target_;
  Surface& layer_;
  PlanetOptions opts_;
  unsigned program_ = 0, vbo_ = 0, vao_ = 0, textures_[3] = {0, 0, 0};
  std::future<RgbImage> maps_[3];
  int uploaded_ = 0, maxSize_ = 0;
  float anisotropy_ = 0;
  bool failed_ = false;
  int uRes_ = -1, uScale_ = -1, uCenter_ = -1, uRadius_ = -1, uSpin_ = -1, uCloud_ = -1, uSun_ = -1, uTilt_ = -1;
};

// The planet on target's context, drawing into layer at the layer's pixel size. Null when there is no
// target or its context is not OpenGL ES 3.0. Throws when a shader does not compile (the message is the
// compiler's log), the program does not link (the link log) or a map does not load.
std::unique_ptr<Planet> createPlanet(GpuTarget* target, Surface& layer, const PlanetOptions& opts,
                                     const PlanetSources& sources = defaultPlanetSources());

// A turn count reduced to [0, 1) as the shader receives it, in single precision.
float wrapTurns(double turns);

}  // namespace zk
