// The turning Earth behind the HUD: one full-screen triangle and one fragment program that ray-casts
// a sphere and samples day, night-lights and cloud maps. cpu_planet.h draws the same picture without GL.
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
  // The maps decode while frames go on; the globe fades in once all three are in, and a map that
  // fails then turns the planet off with one console line.
  bool mapsInBackground = false;
  // The CPU planet draws each new picture on a thread of its own while frames go on, and shows it on
  // the first frame after it is done; without it, render() returns with the picture drawn.
  bool drawAhead = false;
};

// Seconds over which a globe whose maps came in while frames went on fades in, so it does not pop up.
constexpr double PLANET_FADE_SECONDS = 0.5;

// What one render did to the layer: whether its pixels changed, and the layer-pixel rectangle that
// holds every change (empty when nothing changed).
struct PlanetDraw {
  bool changed = false;
  int x = 0, y = 0, w = 0, h = 0;
};

// What the frame loop needs of a planet, drawn on the GPU (Planet) or on the CPU (CpuPlanet).
class PlanetRenderer {
 public:
  explicit PlanetRenderer(double startSpin) : spin(startSpin) {}
  virtual ~PlanetRenderer() = default;
  PlanetRenderer(const PlanetRenderer&) = delete;
  PlanetRenderer& operator=(const PlanetRenderer&) = delete;

  // Turns the surface by dt seconds and draws the layer; stageScale is its pixels per stage unit.
  virtual PlanetDraw render(double dt, double stageScale) = 0;
  // True once every map is in; before that, takes in what has decoded. Never blocks.
  virtual bool mapsIn() = 0;
  // True once a map that loaded in the background failed: the planet stays away for good.
  virtual bool failed() const = 0;
  // Waits until the frame is drawn, so that profiles time the pass where it happens.
  virtual void finish() {}

  double spin;        // turns, grows without bound
  double cloud = 0;   // turns of cloud drift
  // Set by a headless host while nothing looks at the frames: render() turns the globe and leaves the
  // layer as it is.
  bool unobserved = false;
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

// The GPU pass. Its layer's pixels live in the target's framebuffer (read back by a headless target),
// so a render that draws reports the whole layer as changed.
class Planet final : public PlanetRenderer {
 public:
  ~Planet() override;

  PlanetDraw render(double dt, double stageScale) override;
  // Waits until the GPU has drawn the frame, not in whatever later call makes the driver wait.
  void finish() override;
  // True once every map is on the GPU; before that, takes in at most one that has decoded.
  bool mapsIn() override;
  bool failed() const override { return failed_; }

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
  double fade_ = 1;  // below 1 while the globe fades in
  int uRes_ = -1, uScale_ = -1, uCenter_ = -1, uRadius_ = -1, uSpin_ = -1, uCloud_ = -1, uSun_ = -1, uTilt_ = -1,
      uFade_ = -1;
};

// The planet on target's context, drawing into layer at the layer's pixel size. Null when there is no
// target or its context is not OpenGL ES 3.0. Throws when a shader does not compile (the message is the
// compiler's log), the program does not link (the link log) or a map does not load.
std::unique_ptr<Planet> createPlanet(GpuTarget* target, Surface& layer, const PlanetOptions& opts,
                                     const PlanetSources& sources = defaultPlanetSources());

// A turn count reduced to [0, 1) as the shader receives it, in single precision.
float wrapTurns(double turns);

// Seconds per turn of the surface: the option when it is a finite number above 0, else 240; and of the
// clouds over the surface.
double planetPeriod(const PlanetOptions& opts);
constexpr double CLOUD_PERIOD = 2400;

// Throws std::invalid_argument for options no planet can be drawn with (not finite, radius not above 0).
void checkPlanetOptions(const PlanetOptions& opts);

}  // namespace zk
