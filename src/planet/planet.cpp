// Planet set-up (program, triangle, three mipmapped maps) and its per-frame draw.
#include "planet/planet.h"

#include <GLES3/gl3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>

#include "assets/assets.h"
#include "platform/background.h"
#include "platform/gpu_target.h"
#include "platform/surface.h"

namespace zk {

namespace {

// These tokens come from the extension and not from core GL ES 3.0. They reach GL only once build
// has found the extension, because anisotropy_ otherwise stays 0 and upload skips the call.
constexpr GLenum TEXTURE_MAX_ANISOTROPY = 0x84FE;  // GL_EXT_texture_filter_anisotropic
constexpr GLenum MAX_TEXTURE_MAX_ANISOTROPY = 0x84FF;
// Beyond this many radii from the centre the halo stays below half a step of an 8-bit channel, so
// those pixels come out transparent: they are cleared instead of shaded.
const double HALO_REACH = 1 + std::log(510.0) / 55;
constexpr int BAND = 32;  // rows per scissor band that follows the halo's reach

// GL counts the terminating NUL in a log's length, so a fetched log ends in '\0', often after a
// newline. A log of nothing but these characters becomes empty, which lets callers put a fixed
// message in its place.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// Needs a current context. The caller owns the returned shader; on failure it is deleted here
// before the throw.
GLuint compile(GLenum type, const std::string& src) {
  GLuint s = glCreateShader(type);
  const char* text = src.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint n = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &n);
    // A driver may report a length of 0. The buffer then holds one NUL, which trimmed strips.
    std::string log(size_t(std::max(n, 1)), '\0');
    glGetShaderInfoLog(s, n, nullptr, log.data());
    glDeleteShader(s);
    log = trimmed(log);
    throw std::runtime_error(log.empty() ? "shader does not compile" : log);
  }
  return s;
}

// Compares whole names, so an extension whose name merely begins with this one does not count.
bool hasExtension(const char* name) {
  GLint n = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &n);
  for (GLint i = 0; i < n; ++i)
    if (const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))); e && !std::strcmp(e, name))
      return true;
  return false;
}

// "OpenGL ES 3.2" gives major 3 and passes. A desktop string such as "4.6.0" fails at the first
// literal, and a null string also gives false.
bool isEs3() {
  const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0;
  return v && std::sscanf(v, "OpenGL ES %d", &major) == 1 && major >= 3;
}

// Runs on the decoding threads build starts, so it must not call GL. Decoder errors get the path
// put in front, since they end up as the only message.
RgbImage loadAssetImage(const std::string& path) {
  assets::Result r = assets::get(path);
  if (!r) throw std::runtime_error(r.error);
  try {
    return decodeJpeg(r.data.data(), r.data.size());
  } catch (const std::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

}  // namespace

// The position here is also the index into maps_ and textures_ and the unit given to the samplers
// in build, so the order must change in all of them together.
const char* const PLANET_MAPS[3] = {"earth/day.jpg", "earth/night.jpg", "earth/clouds.jpg"};

PlanetSources defaultPlanetSources() { return {PLANET_VERTEX, PLANET_FRAGMENT, loadAssetImage}; }

// Reduces in double before narrowing, because a count that grows without bound would lose its
// fraction in a float. 2.25 gives 0.25, and -0.25 gives 0.75 since floor goes down to -1.
float wrapTurns(double turns) {
  if (!std::isfinite(turns)) return 0;
  double f = turns - std::floor(turns);
  float v = float(f);
  return v >= 1.0f ? 0.0f : v;  // a hair below 1 rounds up to 1 in single precision
}

// render divides by this, so it must never be 0.
double planetPeriod(const PlanetOptions& opts) {
  return std::isfinite(opts.periodSeconds) && opts.periodSeconds > 0 ? opts.periodSeconds : 240;
}

// The period and the starting spin are not checked here: planetPeriod and wrapTurns replace
// unusable values.
void checkPlanetOptions(const PlanetOptions& opts) {
  for (double v : {opts.center[0], opts.center[1], opts.radius, opts.tilt, opts.sun[0], opts.sun[1], opts.sun[2]})
    if (!std::isfinite(v)) throw std::invalid_argument("planet options must be finite numbers");
  if (!(opts.radius > 0)) throw std::invalid_argument("planet radius must be above 0");
}

// Makes no GL calls; build does. The object is thus complete when build throws, and its destructor
// runs. Target and layer are held by reference and must outlive the planet.
Planet::Planet(GpuTarget& target, Surface& layer, const PlanetOptions& opts)
    : PlanetRenderer(opts.spin), target_(target), layer_(layer), opts_(opts) {}

// The futures come from std::async, so destroying them waits for their threads: a planet dropped
// while its maps decode blocks until they are done.
Planet::~Planet() {
  // Without its context (the window already closed) the objects went with it.
  if (!target_.makeCurrent()) return;
  // GL ignores the name 0 in these deletes, so a planet that build left half made can go through
  // here too.
  glDeleteTextures(3, textures_);
  glDeleteBuffers(1, &vbo_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteProgram(program_);
}

void Planet::build(const PlanetSources& sources) {
  // The maps decode on their own threads while the program compiles.
  for (int i = 0; i < 3; ++i)
    maps_[i] = std::async(std::launch::async, [load = sources.loadImage, i, wait = !opts_.mapsInBackground] {
      if (!wait) yieldToTheGame();  // nobody waits for them: frames first
      // Everything the thread uses was captured by value, so it needs neither the planet nor
      // sources, which may be a temporary.
      return load(PLANET_MAPS[i]);
    });

  GLuint vs = compile(GL_VERTEX_SHADER, sources.vertex), fs = 0;
  try {
    fs = compile(GL_FRAGMENT_SHADER, sources.fragment);
  } catch (...) {
    glDeleteShader(vs);
    throw;
  }
  program_ = glCreateProgram();
  glAttachShader(program_, vs);
  glAttachShader(program_, fs);
  glLinkProgram(program_);
  // An attached shader is only marked for deletion and goes with the program, so both paths below
  // are covered.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &linked);
  if (!linked) {
    GLint n = 0;
    glGetProgramiv(program_, GL_INFO_LOG_LENGTH, &n);
    std::string log(size_t(std::max(n, 1)), '\0');
    glGetProgramInfoLog(program_, n, nullptr, log.data());
    log = trimmed(log);
    throw std::runtime_error(log.empty() ? "program does not link" : log);
  }
  // glUniform1i writes to the program in use, so this must come before the sampler units are set.
  glUseProgram(program_);
  uRes_ = glGetUniformLocation(program_, "uRes");
  uScale_ = glGetUniformLocation(program_, "uScale");
  uCenter_ = glGetUniformLocation(program_, "uCenter");
  uRadius_ = glGetUniformLocation(program_, "uRadius");
  uSpin_ = glGetUniformLocation(program_, "uSpin");
  uCloud_ = glGetUniformLocation(program_, "uCloud");
  uSun_ = glGetUniformLocation(program_, "uSun");
  uTilt_ = glGetUniformLocation(program_, "uTilt");
  uFade_ = glGetUniformLocation(program_, "uFade");
  glUniform1i(glGetUniformLocation(program_, "uDay"), 0);
  glUniform1i(glGetUniformLocation(program_, "uNight"), 1);
  glUniform1i(glGetUniformLocation(program_, "uClouds"), 2);

  // One triangle past the viewport's corners covers it whole.
  const float tri[] = {-1, -1, 3, -1, -1, 3};
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &vbo_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // The long edge runs along x + y = 2 and passes through the corner (1, 1), so the whole clip
  // square is inside.
  glBufferData(GL_ARRAY_BUFFER, sizeof tri, tri, GL_STATIC_DRAW);
  GLint aPos = glGetAttribLocation(program_, "aPos");
  if (aPos < 0) throw std::runtime_error("the vertex shader has no aPos attribute");
  glEnableVertexAttribArray(GLuint(aPos));
  glVertexAttribPointer(GLuint(aPos), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glBindVertexArray(0);

  if (hasExtension("GL_EXT_texture_filter_anisotropic")) {
    glGetFloatv(MAX_TEXTURE_MAX_ANISOTROPY, &anisotropy_);
    anisotropy_ = std::min(anisotropy_, 8.0f);
  }
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize_);
  glGenTextures(3, textures_);
  // Drains older errors so that upload's glGetError check sees only its own. The count ends the
  // loop if errors keep coming.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  if (opts_.mapsInBackground) {
    fade_ = 0;
    return;
  }
  // fade_ stays 1 on this path, so the globe is opaque from its first frame.
  for (int i = 0; i < 3; ++i) upload(i, maps_[i].get());  // get() rethrows the load error
  uploaded_ = 3;
}

void Planet::upload(int i, const RgbImage& im) {
  if (im.width > maxSize_ || im.height > maxSize_)
    throw std::runtime_error(std::string(PLANET_MAPS[i]) + ": larger than this GPU's textures");
  glActiveTexture(GL_TEXTURE0 + i);
  glBindTexture(GL_TEXTURE_2D, textures_[i]);
  // Rows are packed without padding: five RGB texels take 15 bytes, where GL's default alignment
  // of 4 would step 16 and skew the picture.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // The image's first row goes to t = 0: north is at the top of the map and at v = 0.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, im.width, im.height, 0, GL_RGB, GL_UNSIGNED_BYTE, im.px.data());
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Longitude wraps around, so filtering must cross the map's left and right edges; latitude ends
  // at the poles.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (anisotropy_ > 1) glTexParameterf(GL_TEXTURE_2D, TEXTURE_MAX_ANISOTROPY, anisotropy_);
  glActiveTexture(GL_TEXTURE0);
  if (glGetError() != GL_NO_ERROR) throw std::runtime_error(std::string(PLANET_MAPS[i]) + ": the GPU did not take the texture");
}

bool Planet::mapsIn() {
  if (uploaded_ == 3) return true;
  // Maps go up in index order, one per call. failed_ is tested first because get() empties a
  // future even when it throws, and an empty one must not be waited on.
  if (failed_ || maps_[uploaded_].wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  try {
    // Comes before get(), so without a context the decoded map stays in its future for a later
    // call.
    if (!target_.makeCurrent()) return false;
    upload(uploaded_, maps_[uploaded_].get());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[zenthrak] planet disabled: %s\n", e.what());
    failed_ = true;
    return false;
  }
  return ++uploaded_ == 3;
}

void Planet::finish() {
  if (target_.makeCurrent()) glFinish();
}

PlanetDraw Planet::render(double dt, double stageScale) {
  // Both angles advance before any early return, so the globe keeps turning while its maps load or
  // nobody watches.
  spin += dt / planetPeriod(opts_);
  cloud += dt / CLOUD_PERIOD;
  if (!mapsIn()) return {};
  // With dt = 0.1 each frame adds 0.2, so the fade takes five frames. A negative dt adds nothing.
  fade_ = std::min(1.0, fade_ + std::max(dt, 0.0) / PLANET_FADE_SECONDS);
  int w = layer_.width(), h = layer_.height();
  if (unobserved || !target_.begin(w, h)) return {};
  glDisable(GL_BLEND);  // every pixel is written, premultiplied, as the program computes it
  glUseProgram(program_);
  glUniform2f(uRes_, float(w), float(h));
  glUniform1f(uScale_, float(stageScale));
  glUniform2f(uCenter_, float(opts_.center[0]), float(opts_.center[1]));
  glUniform1f(uRadius_, float(opts_.radius));
  glUniform1f(uSpin_, wrapTurns(spin));
  glUniform1f(uCloud_, wrapTurns(cloud));
  glUniform3f(uSun_, float(opts_.sun[0]), float(opts_.sun[1]), float(opts_.sun[2]));
  glUniform1f(uTilt_, float(opts_.tilt));
  glUniform1f(uFade_, float(fade_));
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, textures_[i]);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  drawWithinReach(w, h, stageScale);
  glBindVertexArray(0);
  target_.end(layer_);
  return {true, 0, 0, w, h};
}

void Planet::drawWithinReach(int w, int h, double scale) {
  // A software renderer shades every covered pixel whatever the program branches on, so the triangle
  // is drawn in bands of rows, each cut to the halo's reach; the clear writes the rest.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  double reach = opts_.radius * HALO_REACH * scale + 2;  // pixels; the margin covers the pixel grid
  // With h = 1080, scale 1 and a centre 300 down from the top, cy is 780.
  double cx = opts_.center[0] * scale, cy = h - opts_.center[1] * scale;  // GL's rows run upwards
  // Enabled only after the clear, which the scissor would also cut.
  glEnable(GL_SCISSOR_TEST);
  for (int y0 = 0; y0 < h; y0 += BAND) {
    int y1 = std::min(h, y0 + BAND);
    // Distance from the centre to the band's nearest edge, 0 when the centre is inside. That edge
    // has the widest chord, so the cut holds for every row: with reach 500, cy 600 and rows 256 to
    // 288, dy is 312 and half about 391.
    double dy = cy < y0 ? y0 - cy : cy > y1 ? cy - y1 : 0;
    // Also keeps the square root's argument above 0.
    if (dy >= reach) continue;
    double half = std::sqrt(reach * reach - dy * dy);
    int x0 = int(std::max(0.0, std::floor(cx - half))), x1 = int(std::min(double(w), std::ceil(cx + half)));
    // Happens when the chord lies beside the layer; glScissor rejects a negative width.
    if (x1 <= x0) continue;
    glScissor(x0, y0, x1 - x0, y1 - y0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  glDisable(GL_SCISSOR_TEST);
}

std::unique_ptr<Planet> createPlanet(GpuTarget* target, Surface& layer, const PlanetOptions& opts,
                                     const PlanetSources& sources) {
  // The context must be current before isEs3 can read its version. Without a usable one the result
  // is null even for bad options, as they are checked afterwards.
  if (!target || !target->makeCurrent() || !isEs3()) return nullptr;
  checkPlanetOptions(opts);
  std::unique_ptr<Planet> p(new Planet(*target, layer, opts));
  p->build(sources);  // on a throw p's destructor frees what was made
  return p;
}

}  // namespace zk
