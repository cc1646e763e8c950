// Render-side processors and the render core; only the engine's own files include this.
#pragma once
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "audiograph/graph.h"
#include "audiograph/queue.h"

namespace zk::ag {

constexpr double NEVER = std::numeric_limits<double>::infinity();

struct Edge {
  Proc* src = nullptr;
  Proc* dst = nullptr;
  int param = -1;  // -1: the node's own input; else a parameter of dst
  Edge* prev = nullptr;
  Edge* next = nullptr;
  bool used = false;
};

enum EvType : uint8_t { SET, LIN, EXP };

struct Event {
  uint8_t type;
  double t;
  double v;
};

struct ParamState {
  static constexpr int CAP = 40;  // timeline events held at once; past ones are pruned each quantum
  double intrinsic = 0;           // value when no event applies
  double lo = -3.4e38, hi = 3.4e38;
  Event ev[CAP];
  int n = 0;
  Edge* inputs = nullptr;
  std::atomic<float> shown{0};  // last computed value, readable by the game thread
  bool constant = true;
  float cval = 0;
  float buf[QUANTUM];
  long dropped = 0;

  void init(double v, double lo_, double hi_) {
    intrinsic = v;
    lo = lo_;
    hi = hi_;
    shown.store(float(v), std::memory_order_relaxed);
    cval = float(v);
  }
  bool automated() const { return !constant; }
  float at(int i) const { return constant ? cval : buf[i]; }
};

struct Core;

enum class Kind : uint8_t { dest, osc, gain, biquad, panner, delay, buffer, stream };

struct Proc {
  explicit Proc(Kind k) : kind(k) {}
  virtual ~Proc() = default;
  virtual void process(Core& c) = 0;
  virtual bool isSource() const { return false; }
  virtual bool ended(double tEnd) const { return false; }  // sources: nothing more will come

  Kind kind;
  static constexpr int MAX_OUT = 4;
  Edge out[MAX_OUT];
  Edge* inputs = nullptr;
  ParamState* params = nullptr;
  int nparams = 0;
  Proc* prevAll = nullptr;
  Proc* nextAll = nullptr;
  uint64_t rendered = 0;  // quantum number last rendered
  uint64_t mark = 0;      // graph walks
  bool busy = false;
  bool released = false;
  bool linked = false;
  double startT = NEVER, stopT = NEVER;
  int chans = 1;
  bool silent = true;
  float buf[2][QUANTUM];
};

struct Core {
  explicit Core(double rate);
  ~Core();

  double rate;
  SpscQueue<Cmd> cmds{1 << 16};
  SpscQueue<Proc*> dead{1 << 14};
  std::atomic<int64_t> framesDone{0};
  std::atomic<long> dropped{0};

  // Render-thread state.
  Proc* dest = nullptr;
  Proc* all = nullptr;  // every linked processor
  Proc* zombies = nullptr;  // freed processors waiting for room in `dead` (linked through nextAll)
  uint64_t quantum = 0;
  uint64_t walk = 0;
  int64_t frame0 = 0;     // first frame of the quantum being rendered
  double t0 = 0, tEnd = 0;
  bool topologyChanged = false;
  float left[2 * QUANTUM];  // leftover of the last quantum for callers wanting odd sizes
  int leftPos = QUANTUM, leftLen = QUANTUM;
  float silence[QUANTUM] = {};

  void apply(const Cmd& c);
  void drain();
  void renderQuantum(float* interleaved);
  void pullFrames(float* interleaved, size_t frames);

  // Helpers for processors.
  void pull(Proc* p);
  // Sums p's node inputs into dst; returns the channel count, 0 when every input is silent.
  int mixInto(Proc* p, float (*dst)[QUANTUM], int maxChans);
  void computeParam(ParamState& ps);
  // First sample index in this quantum whose time is at or after t (0..QUANTUM).
  int indexAt(double t) const;

 private:
  void link(Proc* p);
  void unlinkEdge(Edge* e);
  void free(Proc* p);
  void sweep();
  void findCycles();
  bool reaches(Proc* from, Proc* target);
};

}  // namespace zk::ag
