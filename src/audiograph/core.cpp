// The render core: command intake, parameter timelines, the per-quantum graph pull and the release of finished voices.
#include "audiograph/core.h"

#include <algorithm>
#include <cfenv>
#include <xmmintrin.h>

namespace zk::ag {

Core::Core(double r) : rate(r) {}

// A processor sits on one list only: all, zombies or the dead queue, since free unlinks it before
// passing it on. Emptying the three in turn therefore deletes nothing twice.
Core::~Core() {
  for (Proc* p = all; p;) {
    Proc* n = p->nextAll;
    delete p;
    p = n;
  }
  for (Proc* p = zombies; p;) {
    Proc* n = p->nextAll;
    delete p;
    p = n;
  }
  Proc* p;
  while (dead.pop(p)) delete p;
}

int Core::indexAt(double t) const {
  if (t <= t0) return 0;
  if (t > tEnd) return QUANTUM;
  // The ceiling is an estimate; the two loops then correct rounding, so the result agrees with the
  // frame/rate comparison in computeParam. With frame0 at 0 and 48000 Hz, t = 0.00101 gives 48.48,
  // hence index 49.
  double f = std::ceil(t * rate) - double(frame0);
  int i = std::clamp(int(f), 0, QUANTUM);
  while (i > 0 && double(frame0 + i - 1) / rate >= t) i--;
  while (i < QUANTUM && double(frame0 + i) / rate < t) i++;
  return i;
}

// ---- commands

void Core::link(Proc* p) {
  p->nextAll = all;
  p->prevAll = nullptr;
  if (all) all->prevAll = p;
  all = p;
  p->linked = true;
}

void Core::unlinkEdge(Edge* e) {
  if (!e->used) return;
  // The edge lives in its source's out array but is linked into a list at the destination; param
  // tells whether that is the node's own list or a parameter's. An edge without prev is the head.
  Edge*& head = e->param < 0 ? e->dst->inputs : e->dst->params[e->param].inputs;
  if (e->prev) e->prev->next = e->next;
  else head = e->next;
  if (e->next) e->next->prev = e->prev;
  e->prev = e->next = nullptr;
  e->used = false;
  topologyChanged = true;
}

static void insertEvent(ParamState& ps, const Event& e, double now, long& dropped) {
  int i = ps.n;
  while (i > 0 && ps.ev[i - 1].t > e.t) i--;
  // A ramp with nothing before it starts from the present value at the time it was asked for.
  bool needStart = e.type != SET && i == 0;
  if (ps.n + (needStart ? 2 : 1) > ParamState::CAP) {
    ps.dropped++;
    dropped++;
    return;
  }
  std::memmove(&ps.ev[i + (needStart ? 2 : 1)], &ps.ev[i], sizeof(Event) * (ps.n - i));
  if (needStart) {
    // With 0.5 shown at 2.0 s, a ramp to 0 at 2.1 s is stored as SET 0.5 at 2.0, then LIN 0 at
    // 2.1. The min keeps the order when the ramp's end has already passed.
    ps.ev[i] = {SET, std::min(now, e.t), double(ps.shown.load(std::memory_order_relaxed))};
    ps.ev[i + 1] = e;
    ps.n += 2;
  } else {
    ps.ev[i] = e;
    ps.n += 1;
  }
}

void Core::apply(const Cmd& c) {
  switch (c.op) {
    case Cmd::add:
      link(c.a);
      break;
    case Cmd::release:
      // Only a mark: sweep frees the processor once it has finished, so a started voice whose
      // handle is gone still plays to its end.
      c.a->released = true;
      break;
    case Cmd::connect: {
      Edge* e = nullptr;
      for (auto& o : c.a->out) {
        if (o.used && o.dst == c.b && o.param == c.idx) return;  // already connected
        if (!o.used && !e) e = &o;
      }
      if (!e) return;  // fan-out limit reached
      e->src = c.a;
      e->dst = c.b;
      e->param = c.idx;
      e->used = true;
      Edge*& head = c.idx < 0 ? c.b->inputs : c.b->params[c.idx].inputs;
      e->prev = nullptr;
      e->next = head;
      if (head) head->prev = e;
      head = e;
      topologyChanged = true;
      break;
    }
    case Cmd::disconnect:
      for (auto& o : c.a->out) unlinkEdge(&o);
      break;
    case Cmd::event: {
      ParamState& ps = c.a->params[c.idx];
      long d = 0;
      insertEvent(ps, {c.type, c.t, c.v}, double(framesDone.load(std::memory_order_relaxed)) / rate, d);
      if (d) dropped.fetch_add(d, std::memory_order_relaxed);
      break;
    }
    case Cmd::cancel: {
      // Events are sorted, so cutting from the end removes exactly those at or after t: with
      // events at 1, 2 and 3 s, cancelling at 2 leaves the one at 1.
      ParamState& ps = c.a->params[c.idx];
      while (ps.n > 0 && ps.ev[ps.n - 1].t >= c.t) ps.n--;
      break;
    }
    case Cmd::start:
      if (c.a->startT == NEVER) c.a->startT = std::max(0.0, c.t);
      break;
    case Cmd::stop:
      if (c.a->startT != NEVER) c.a->stopT = std::max(c.a->startT, c.t);
      break;
  }
}

void Core::drain() {
  Cmd c;
  while (cmds.pop(c)) apply(c);
}

// ---- parameters

void Core::computeParam(ParamState& ps) {
  // Drop events no ramp will look back to: the first while the second has already begun.
  int drop = 0;
  while (ps.n - drop >= 2 && ps.ev[drop + 1].t <= t0) drop++;
  // The last past event stays as the origin of the next ramp: with t0 at 1.0 and events at 0.2,
  // 0.9 and 1.5, only the one at 0.2 goes.
  if (drop) {
    std::memmove(&ps.ev[0], &ps.ev[drop], sizeof(Event) * (ps.n - drop));
    ps.n -= drop;
  }
  auto clampv = [&](double v) { return float(std::clamp(v, ps.lo, ps.hi)); };
  int k = 0;  // first event after t0
  while (k < ps.n && ps.ev[k].t <= t0) k++;
  // A pending ramp is already running from the event before it, so only a SET beyond this quantum,
  // or no event at all, allows one constant value.
  bool hold = k == ps.n || (ps.ev[k].type == SET && ps.ev[k].t > tEnd);
  if (hold && !ps.inputs) {
    double v = k > 0 ? ps.ev[k - 1].v : ps.intrinsic;
    // Keeps the reached value as the base, so cancelling the last event later does not return the
    // parameter to its initial value.
    if (k == ps.n && ps.n > 0) ps.intrinsic = v;
    ps.constant = true;
    ps.cval = clampv(v);
    ps.shown.store(ps.cval, std::memory_order_relaxed);
    return;
  }
  ps.constant = false;
  int i = 0;
  while (i < QUANTUM) {
    while (k < ps.n && double(frame0 + i) / rate >= ps.ev[k].t) k++;
    int iEnd = k < ps.n ? std::max(i + 1, indexAt(ps.ev[k].t)) : QUANTUM;
    iEnd = std::min(iEnd, QUANTUM);
    const Event* nx = k < ps.n ? &ps.ev[k] : nullptr;
    double V0 = k > 0 ? ps.ev[k - 1].v : ps.intrinsic;
    double T0 = k > 0 ? ps.ev[k - 1].t : t0;
    if (nx && nx->type == LIN && nx->t > T0) {
      double slope = (nx->v - V0) / (nx->t - T0);
      for (int j = i; j < iEnd; j++) ps.buf[j] = clampv(V0 + slope * (double(frame0 + j) / rate - T0));
    } else if (nx && nx->type == EXP && nx->t > T0 && V0 * nx->v > 0) {
      // An exponential ramp needs both ends nonzero and of one sign; otherwise the else branch
      // holds V0 until the event is due. From 1 to 0.25 in 1 s, the value at half time is 0.25^0.5
      // = 0.5. Multiplying by one factor per sample replaces a pow call for each.
      double span = nx->t - T0;
      double ratio = nx->v / V0;
      double v = V0 * std::pow(ratio, (double(frame0 + i) / rate - T0) / span);
      double step = std::pow(ratio, 1 / (span * rate));
      for (int j = i; j < iEnd; j++, v *= step) ps.buf[j] = clampv(v);
    } else {
      float v = clampv(V0);
      for (int j = i; j < iEnd; j++) ps.buf[j] = v;
    }
    i = iEnd;
  }
  if (k == ps.n && ps.n > 0) ps.intrinsic = ps.ev[ps.n - 1].v;
  // Audio-rate inputs add to the timeline's value.
  for (Edge* e = ps.inputs; e; e = e->next) {
    pull(e->src);
    if (e->src->busy || e->src->silent) continue;
    const float* a = e->src->buf[0];
    if (e->src->chans == 2) {
      const float* b = e->src->buf[1];
      for (int j = 0; j < QUANTUM; j++) ps.buf[j] += 0.5f * (a[j] + b[j]);
    } else {
      for (int j = 0; j < QUANTUM; j++) ps.buf[j] += a[j];
    }
  }
  ps.shown.store(ps.buf[0], std::memory_order_relaxed);
}

// ---- the graph pull

void Core::pull(Proc* p) {
  // The rendered number lets a node with several outputs compute once per quantum; busy stops the
  // recursion when a cycle leads back to it.
  if (p->rendered == quantum || p->busy) return;
  p->busy = true;
  p->process(*this);
  p->busy = false;
  p->rendered = quantum;
}

int Core::mixInto(Proc* p, float (*dst)[QUANTUM], int maxChans) {
  int ch = 0;
  for (Edge* e = p->inputs; e; e = e->next) {
    Proc* s = e->src;
    pull(s);
    if (s->busy || s->silent) continue;  // a cycle without a delay reads silence
    ch = std::max(ch, s->chans);
  }
  if (ch == 0) return 0;
  ch = std::min(ch, maxChans);
  bool first = true;
  for (Edge* e = p->inputs; e; e = e->next) {
    Proc* s = e->src;
    if (s->busy || s->silent) continue;
    if (s->chans == ch) {
      for (int c = 0; c < ch; c++) {
        if (first) std::memcpy(dst[c], s->buf[c], sizeof(float) * QUANTUM);
        else for (int j = 0; j < QUANTUM; j++) dst[c][j] += s->buf[c][j];
      }
    } else if (s->chans == 1) {  // up-mix: the same to both sides
      for (int c = 0; c < ch; c++) {
        if (first) std::memcpy(dst[c], s->buf[0], sizeof(float) * QUANTUM);
        else for (int j = 0; j < QUANTUM; j++) dst[c][j] += s->buf[0][j];
      }
    } else {  // down-mix stereo to mono
      if (first) std::memset(dst[0], 0, sizeof(float) * QUANTUM);
      for (int j = 0; j < QUANTUM; j++) dst[0][j] += 0.5f * (s->buf[0][j] + s->buf[1][j]);
    }
    first = false;
  }
  return ch;
}

// Marks visited processors with the current walk number, so a loop ends the search. The target is
// tested on edges, not on entry, so reaches(p, p) is true only if a path leads back to p.
bool Core::reaches(Proc* from, Proc* target) {
  if (from->mark == walk) return false;
  from->mark = walk;
  for (auto& e : from->out) {
    if (!e.used) continue;
    if (e.dst == target) return true;
    if (reaches(e.dst, target)) return true;
  }
  return false;
}

struct DelayProc;
void markCycle(Proc* p, bool inCycle);

void Core::findCycles() {
  for (Proc* p = all; p; p = p->nextAll) {
    if (p->kind != Kind::delay) continue;
    walk++;
    markCycle(p, reaches(p, p));
  }
}

void Core::free(Proc* p) {
  for (auto& e : p->out) unlinkEdge(&e);
  while (p->inputs) unlinkEdge(p->inputs);
  for (int i = 0; i < p->nparams; i++)
    while (p->params[i].inputs) unlinkEdge(p->params[i].inputs);
  if (p->prevAll) p->prevAll->nextAll = p->nextAll;
  else all = p->nextAll;
  if (p->nextAll) p->nextAll->prevAll = p->prevAll;
  p->linked = false;
  // A full queue must neither block the renderer nor lose the processor: it waits on zombies,
  // linked through nextAll, which is unused once it has left all.
  if (!dead.push(p)) {
    p->nextAll = zombies;
    zombies = p;
  }
}

void Core::sweep() {
  while (zombies) {  // earlier ones first, while there is room
    Proc* z = zombies;
    if (!dead.push(z)) break;
    zombies = z->nextAll;
  }
  for (Proc* p = all; p;) {
    // Read first, because free may reuse nextAll for the zombies list.
    Proc* n = p->nextAll;
    if (p->released) {
      // A source that was never started can no longer be, with its handle gone. Other nodes wait
      // until their inputs are gone, so a chain behind a voice may take several quanta to be
      // freed.
      bool done = p->isSource() ? (p->startT == NEVER || p->ended(tEnd)) : !p->inputs;
      if (done && p != dest) free(p);
    }
    p = n;
  }
}

void runDelayWrites(Core& c);

void Core::renderQuantum(float* out) {
  // Denormals would slow every decaying tail to a crawl.
  _mm_setcsr(_mm_getcsr() | 0x8040);
  drain();
  if (topologyChanged) {
    findCycles();
    topologyChanged = false;
  }
  // Raised before the pull, so the first quantum is 1; processors begin with rendered at 0 and
  // would otherwise count as done.
  quantum++;
  frame0 = framesDone.load(std::memory_order_relaxed);
  t0 = double(frame0) / rate;
  tEnd = double(frame0 + QUANTUM - 1) / rate;
  pull(dest);
  runDelayWrites(*this);
  if (out) {
    if (dest->silent) {
      std::memset(out, 0, sizeof(float) * 2 * QUANTUM);
    } else {
      for (int j = 0; j < QUANTUM; j++) {
        out[2 * j] = dest->buf[0][j];
        out[2 * j + 1] = dest->buf[1][j];
      }
    }
  }
  // Sources that end inside this quantum are done once it is rendered.
  tEnd = double(frame0 + QUANTUM) / rate;
  sweep();
  framesDone.store(frame0 + QUANTUM, std::memory_order_release);
}

void Core::pullFrames(float* out, size_t frames) {
  while (frames > 0) {
    // Callers may ask for any size: from an empty buffer, 200 frames take one quantum and 72
    // frames of a second, and the other 56 wait in left for the next call.
    if (leftPos >= leftLen) {
      renderQuantum(left);
      leftPos = 0;
      leftLen = QUANTUM;
    }
    size_t n = std::min(frames, size_t(leftLen - leftPos));
    if (out) {
      std::memcpy(out, left + 2 * leftPos, sizeof(float) * 2 * n);
      out += 2 * n;
    }
    leftPos += int(n);
    frames -= n;
  }
}

}  // namespace zk::ag
