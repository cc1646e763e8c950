// Artboard and state-machine instances: inputs, transitions, applying animations, drawing.
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "anim/model.h"

namespace zk::anim {

namespace {

// Makes artboard and state-machine instances out of a shared, immutable File and plays them. An
// Artboard holds its own property values and texts, and a StateMachine writes into those values.
// Inputs written by the caller wait in pending_ until advance copies them to current_, moves each
// layer's clock, takes transitions and calls apply. apply first returns the artboard to its setup
// pose and then lays the layers over it in order. A StateMachine keeps only a reference to its
// Artboard, so the artboard must outlive it.
[[noreturn]] void missing(const std::string& where, const char* what, std::string_view name) {
  throw std::logic_error(where + ": no " + what + " \"" + std::string(name) + "\"");
}

// The animation's frame after `us` microseconds in its state: looping ones wrap, others hold the end.
double frameAt(const AnimDef& a, int64_t us) {
  // Animations run at 60 frames a second. After 1,500,000 us f is 90: a looping animation of 60
  // frames shows frame 30, one that does not loop stays at 60.
  double f = double(us) * 60 / 1e6;
  if (a.loop) return std::fmod(f, double(a.frames));
  return f < a.frames ? f : a.frames;
}

}  // namespace

// ---- artboard ----

Artboard::Artboard(std::shared_ptr<const File> file, std::string_view name) : file_(std::move(file)), def_(nullptr) {
  // def_ points into the file's own artboard list, and holding file_ keeps that list alive.
  for (const ArtboardDef& a : file_->def().artboards)
    if (a.name == name) def_ = &a;
  if (!def_) missing(file_->name(), "artboard", name);
  // The setup values are copied, so instances of one file can be posed independently.
  values_ = def_->setup;
  // texts_ runs parallel to def_->runs: run i is shown by node runs[i].
  for (int n : def_->runs) texts_.push_back(def_->nodes[size_t(n)].text);
}

Artboard::~Artboard() = default;

const std::string& Artboard::name() const { return def_->name; }

Bounds Artboard::bounds() const { return {0, 0, def_->width, def_->height}; }

// Gives the first run of that name. When several text nodes share it, setText on this one index
// reaches them all.
int Artboard::textRun(std::string_view name) const {
  for (size_t i = 0; i < def_->runs.size(); i++)
    if (def_->nodes[size_t(def_->runs[i])].runName == name) return int(i);
  missing(file_->name() + " artboard \"" + def_->name + "\"", "text run", name);
}

// A run index out of range throws std::out_of_range from at().
void Artboard::setText(int run, std::string_view text) {
  // Every text node of that run name shows it (a glow copy under the text, for instance).
  const std::string& name = def_->nodes[size_t(def_->runs.at(size_t(run)))].runName;
  // A run without a name changes alone; otherwise two unnamed texts would overwrite each other.
  for (size_t i = 0; i < texts_.size(); i++)
    if (int(i) == run || (!name.empty() && def_->nodes[size_t(def_->runs[i])].runName == name))
      if (texts_[i] != text) texts_[i].assign(text);
}

double Artboard::value(std::string_view node, std::string_view prop) const {
  // The order must match the Prop values, because p indexes both this table and the node's slice
  // of values_.
  static const char* const NAMES[NPROP] = {"x", "y", "rotation", "scaleX", "scaleY", "originX", "originY", "opacity",
                                           "w", "h", "r", "trimStart", "trimEnd", "trimOffset", "strokeWidth"};
  for (size_t i = 0; i < def_->nodes.size(); i++) {
    if (def_->nodes[i].name != node) continue;
    for (int p = 0; p < NPROP; p++)
      if (prop == NAMES[p]) return values_[i * NPROP + size_t(p)] * (p == ROTATION ? 180 / M_PI : 1);
    missing(def_->name, "property", prop);
  }
  missing(file_->name() + " artboard \"" + def_->name + "\"", "node", node);
}

// values_ began as a copy of setup and keeps its size, so the whole block can be copied at once.
void Artboard::resetPose() { std::memcpy(values_.data(), def_->setup.data(), values_.size() * sizeof(float)); }

// ---- state machine ----

StateMachine::StateMachine(Artboard& artboard, std::string_view name) : artboard_(artboard), def_(nullptr) {
  for (const MachineDef& m : artboard.def().machines)
    if (m.name == name) def_ = &m;
  if (!def_) missing("artboard \"" + artboard.name() + "\"", "state machine", name);
  // A trigger starts unfired. current_ gets the same values, so a blend state entered first
  // already sees its input's initial value.
  for (const InputDef& in : def_->inputs) pending_.push_back(in.type == InputType::trigger ? 0 : in.value);
  current_ = pending_;
  for (size_t i = 0; i < def_->layers.size(); i++) layers_.push_back({0, 0});
  apply();
}

StateMachine::~StateMachine() = default;

const std::string& StateMachine::name() const { return def_->name; }
int StateMachine::inputCount() const { return int(def_->inputs.size()); }
const std::string& StateMachine::inputName(int i) const { return def_->inputs.at(size_t(i)).name; }
InputType StateMachine::inputType(int i) const { return def_->inputs.at(size_t(i)).type; }
int StateMachine::layerCount() const { return int(layers_.size()); }
const std::string& StateMachine::layerName(int layer) const { return def_->layers.at(size_t(layer)).name; }
const std::string& StateMachine::stateName(int layer) const {
  return def_->layers.at(size_t(layer)).states[size_t(layers_[size_t(layer)].state)].name;
}

int StateMachine::input(std::string_view name) const {
  for (size_t i = 0; i < def_->inputs.size(); i++)
    if (def_->inputs[i].name == name) return int(i);
  missing("state machine \"" + def_->name + "\" of artboard \"" + artboard_.name() + "\"", "input", name);
}

// inputType checks the index with at(), so the unchecked write below is reached only with a valid
// one. setBool and fire rely on the same.
void StateMachine::setNumber(int i, double v) {
  if (inputType(i) != InputType::number) throw std::logic_error("input \"" + inputName(i) + "\" is not a number");
  pending_[size_t(i)] = v;
}

void StateMachine::setBool(int i, bool v) {
  if (inputType(i) != InputType::boolean) throw std::logic_error("input \"" + inputName(i) + "\" is not a bool");
  pending_[size_t(i)] = v ? 1 : 0;
}

// Firing twice before an advance counts once, as the value is a flag and not a counter.
void StateMachine::fire(int i) {
  if (inputType(i) != InputType::trigger) throw std::logic_error("input \"" + inputName(i) + "\" is not a trigger");
  pending_[size_t(i)] = 1;
}

// The exit time and all conditions must hold together. A transition with neither is taken at the
// first advance that reaches it.
bool StateMachine::holds(const Transition& t, int64_t us) const {
  if (t.exitUs >= 0 && us < t.exitUs) return false;
  for (const Cond& c : t.when) {
    double v = current_[size_t(c.input)];
    bool ok = false;
    switch (c.op) {
      case Op::fired: ok = v != 0; break;
      case Op::eq: ok = v == c.value; break;
      case Op::ne: ok = v != c.value; break;
      case Op::lt: ok = v < c.value; break;
      case Op::le: ok = v <= c.value; break;
      case Op::gt: ok = v > c.value; break;
      case Op::ge: ok = v >= c.value; break;
    }
    if (!ok) return false;
  }
  return true;
}

void StateMachine::advance(double dt) {
  // Negative, infinite and NaN steps count as 0, though inputs and transitions are still handled.
  // A step of 1/60 s becomes 16667 us.
  int64_t us = dt > 0 && std::isfinite(dt) ? std::llround(dt * 1e6) : 0;
  // Triggers are cleared in pending_ but stay in current_ for this advance, so each layer sees the
  // same firing.
  for (size_t i = 0; i < pending_.size(); i++) {
    current_[i] = pending_[i];
    if (def_->inputs[i].type == InputType::trigger) pending_[i] = 0;
  }
  for (size_t l = 0; l < layers_.size(); l++) {
    LayerState& ls = layers_[l];
    const LayerDef& L = def_->layers[l];
    ls.us += us;
    const Transition* take = nullptr;
    // Transitions from any state come before the playing state's own, and the first that holds
    // wins, so list order is priority.
    for (const Transition& t : L.any) {
      // Into the playing state only on a trigger: a condition that stays true would restart it forever.
      if (t.to == ls.state) {
        bool trig = false;
        for (const Cond& c : t.when) trig |= c.op == Op::fired;
        if (!trig) continue;
      }
      if (holds(t, ls.us)) {
        take = &t;
        break;
      }
    }
    if (!take)
      for (const Transition& t : L.states[size_t(ls.state)].out)
        if (holds(t, ls.us)) {
          take = &t;
          break;
        }
    // The time past the exit is dropped: at 490000 us with an exit at 500000, a step of 16667
    // enters the new state at 0, not at 6667.
    if (take) ls.state = take->to, ls.us = 0;
  }
  apply();
  for (size_t i = 0; i < current_.size(); i++)
    if (def_->inputs[i].type == InputType::trigger) current_[i] = 0;
}

// Where two layers key the same property, the later one wins; properties that no layer keys show
// their setup value.
void StateMachine::apply() {
  artboard_.resetPose();
  float* v = artboard_.values();
  const ArtboardDef& ab = artboard_.def();
  for (size_t l = 0; l < layers_.size(); l++) {
    const StateDef& st = def_->layers[l].states[size_t(layers_[l].state)];
    int64_t us = layers_[l].us;
    if (st.blendInput >= 0) {
      const AnimDef& A = ab.anims[size_t(st.anim)];
      const AnimDef& B = ab.anims[size_t(st.animB)];
      double fa = frameAt(A, us), fb = frameAt(B, us);
      // With x0 = 0 and x1 = 100 an input of 25 gives 0.25 and 130 is held at 1. x0 may be the
      // larger one; the loader refuses equal values, which would divide by zero.
      double w = (current_[size_t(st.blendInput)] - st.x0) / (st.x1 - st.x0);
      w = w < 0 ? 0 : (w > 1 ? 1 : w);
      for (const BlendSlot& s : st.blend) {
        // A property keyed in just one of the two animations blends against its setup value.
        double va = s.a >= 0 ? sample(A.tracks[size_t(s.a)], fa) : ab.setup[size_t(s.slot)];
        double vb = s.b >= 0 ? sample(B.tracks[size_t(s.b)], fb) : ab.setup[size_t(s.slot)];
        v[s.slot] = float(va + (vb - va) * w);
      }
    } else if (st.anim >= 0) {
      const AnimDef& A = ab.anims[size_t(st.anim)];
      double f = frameAt(A, us);
      for (const Track& t : A.tracks) v[t.slot] = sample(t, f);
    }
  }
}

}  // namespace zk::anim
