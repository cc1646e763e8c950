// The vector-animation runtime: files loaded once, artboard and state-machine instances made from them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/canvas.h"

namespace zk::anim {

struct FileDef;
struct ArtboardDef;
struct MachineDef;
struct Transition;

// A parsed animation file: immutable, shared by every instance made from it.
class File {
 public:
  // Parses `bytes`; throws std::runtime_error naming `name` and the place of the first fault.
  static std::shared_ptr<const File> load(std::string_view bytes, std::string_view name);
  // The same from the embedded asset store ("rive/paddle.riv").
  static std::shared_ptr<const File> fromAsset(std::string_view path);

  const std::string& name() const;
  std::vector<std::string> artboardNames() const;
  bool hasArtboard(std::string_view name) const;

  ~File();
  const FileDef& def() const { return *def_; }

 private:
  File() = default;
  std::unique_ptr<FileDef> def_;
};

struct Bounds {
  double minX, minY, maxX, maxY;
};

// One artboard instance: its own property values and texts.
// A gradient-filled ellipse (a glow, a halo) painted once per device matrix and then copied.
struct GlowSprite {
  double key[8] = {};   // the matrix's linear part, sub-pixel offset, width and height
  std::unique_ptr<Raster> img;
  int dx = 0, dy = 0;   // the image's corner from the whole-pixel centre
};

class Artboard {
 public:
  // Throws std::logic_error when the file has no such artboard.
  Artboard(std::shared_ptr<const File> file, std::string_view name);
  ~Artboard();
  Artboard(const Artboard&) = delete;
  Artboard& operator=(const Artboard&) = delete;

  const std::string& name() const;
  Bounds bounds() const;

  // Index of the text run `name`; throws std::logic_error when there is none.
  int textRun(std::string_view name) const;
  void setText(int run, std::string_view text);
  const std::string& text(int run) const { return texts_[size_t(run)]; }

  // Maps the artboard's bounds onto the frame (current units of ctx) with fit "fill", centred, and draws.
  void draw(Canvas& ctx, double x, double y, double w, double h) const;

  // Property value of a named node ("x", "scaleX", "opacity", "trimEnd", ...), for tests and tools.
  double value(std::string_view node, std::string_view prop) const;

  // Whether the static bottom of the artboard is painted once and copied (on by default).
  void setStaticCache(bool on) { cacheOn_ = on; }

  // Back to the setup pose (the machine does this before applying its layers).
  void resetPose();
  float* values() { return values_.data(); }
  const ArtboardDef& def() const { return *def_; }

 private:
  std::shared_ptr<const File> file_;
  const ArtboardDef* def_;
  std::vector<float> values_;        // per node, per property
  std::vector<std::string> texts_;   // per text run
  bool cacheOn_ = true;
  mutable std::unique_ptr<Raster> cache_;  // the static nodes at cacheKey_
  mutable double cacheKey_[4] = {};        // device scale x, y and sub-pixel offset x, y
  mutable std::vector<GlowSprite> sprites_;  // per node, made on first use
};

enum class InputType : uint8_t { number, boolean, trigger };

// A state machine instance bound to one artboard instance.
class StateMachine {
 public:
  // Throws std::logic_error when the artboard has no such machine. Enters every layer's first state
  // and applies the pose at time 0.
  StateMachine(Artboard& artboard, std::string_view name);
  ~StateMachine();
  StateMachine(const StateMachine&) = delete;
  StateMachine& operator=(const StateMachine&) = delete;

  const std::string& name() const;

  int inputCount() const;
  const std::string& inputName(int i) const;
  InputType inputType(int i) const;
  // Index of the input `name`; throws std::logic_error when there is none.
  int input(std::string_view name) const;

  // Writes take effect at the next advance. The read value is the last one written.
  void setNumber(int i, double v);
  void setBool(int i, bool v);
  void fire(int i);
  double number(int i) const { return pending_[size_t(i)]; }
  bool boolean(int i) const { return pending_[size_t(i)] != 0; }

  // Takes the written inputs, moves time on by dt seconds, takes at most one transition per layer,
  // applies the layers to the artboard in order and forgets this advance's triggers.
  void advance(double dt);

  int layerCount() const;
  const std::string& layerName(int layer) const;
  const std::string& stateName(int layer) const;  // the state the layer plays
  int64_t timeInState(int layer) const { return layers_[size_t(layer)].us; }  // microseconds

 private:
  struct LayerState {
    int state;
    int64_t us;
  };
  void apply();
  bool holds(const Transition& t, int64_t us) const;

  Artboard& artboard_;
  const MachineDef* def_;
  std::vector<double> pending_;  // written values; triggers: 1 when fired since the last advance
  std::vector<double> current_;  // the values this advance sees
  std::vector<LayerState> layers_;
};

}  // namespace zk::anim
