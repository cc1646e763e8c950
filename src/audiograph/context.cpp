// The game-thread side of the engine: handles, the command batch, collection of freed processors, and the SDL output.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "audiograph/core.h"
#include "audiograph/nodes.h"
#include "audiograph/stream.h"

namespace zk::ag {

// ---- handles

Node::Ref::~Ref() {
  // The token expires when the context resets it in its destructor, after which ctx may dangle;
  // returning first keeps a late handle from touching it.
  if (token.expired()) return;
  Cmd c{};
  c.op = Cmd::release;
  c.a = proc;
  ctx->send(c);
}

void Node::connect(const Node& dst) const {
  if (!ref_ || !dst.ref_) return;
  Cmd c{};
  c.op = Cmd::connect;
  c.a = ref_->proc;
  c.b = dst.ref_->proc;
  ref_->ctx->send(c);
}

void Node::connect(const Param& dst) const {
  if (!ref_ || !dst.proc_) return;
  Cmd c{};
  c.op = Cmd::connect;
  c.a = ref_->proc;
  c.b = dst.proc_;
  c.idx = int16_t(dst.index_);
  ref_->ctx->send(c);
}

void Node::disconnect() const {
  if (!ref_) return;
  Cmd c{};
  c.op = Cmd::disconnect;
  c.a = ref_->proc;
  ref_->ctx->send(c);
}

void Node::startAt(double t) const {
  if (!ref_) return;
  Cmd c{};
  c.op = Cmd::start;
  c.a = ref_->proc;
  c.t = t;
  ref_->ctx->send(c);
}

void Node::stopAt(double t) const {
  if (!ref_) return;
  Cmd c{};
  c.op = Cmd::stop;
  c.a = ref_->proc;
  c.t = t;
  ref_->ctx->send(c);
}

void Param::event(uint8_t type, double v, double t) const {
  Context* ctx = ctx_;
  Proc* p = proc_;
  int idx = index_;
  // Bad values are dropped here because the renderer keeps events sorted by time and computes
  // slopes from them; a NaN would break both. A negative time is ignored too, not moved to zero.
  if (!ctx || !std::isfinite(v) || !std::isfinite(t) || t < 0) return;
  Cmd c{};
  c.op = Cmd::event;
  c.type = type;
  c.idx = int16_t(idx);
  c.a = p;
  c.t = t;
  c.v = v;
  ctx->send(c);
}

void Param::setValueAtTime(double v, double t) const { event(SET, v, t); }
void Param::linearRampToValueAtTime(double v, double t) const { event(LIN, v, t); }
void Param::exponentialRampToValueAtTime(double v, double t) const {
  if (v == 0) return;  // not a valid target
  event(EXP, v, t);
}
void Param::cancelScheduledValues(double t) const {
  if (!ctx_) return;
  Cmd c{};
  c.op = Cmd::cancel;
  c.idx = int16_t(index_);
  c.a = proc_;
  c.t = std::max(0.0, t);
  ctx_->send(c);
}
double Param::value() const {
  return proc_ ? proc_->params[index_].shown.load(std::memory_order_relaxed) : 0;
}

bool Mp3Player::loaded() const { return stream_ && stream_->ok.load(); }
void Mp3Player::play() const {
  if (stream_) stream_->playing.store(true, std::memory_order_release);
}
void Mp3Player::pause() const {
  if (stream_) stream_->playing.store(false, std::memory_order_release);
}
bool Mp3Player::paused() const { return !stream_ || !stream_->playing.load(); }
void Mp3Player::seek(double secs) const {
  if (!stream_) return;
  // Seconds become the nearest frame at the context's rate, not the file's: 1.5 s at 48000 Hz
  // gives frame 72000.
  int64_t f = int64_t(std::max(0.0, secs) * ref_->ctx->sampleRate() + 0.5);
  stream_->seekTo.store(f, std::memory_order_relaxed);
  // Bumped after seekTo with release order, so a thread that acquires the new generation also sees
  // the new target. Setting pos afterwards lets position() report the target at once.
  stream_->wantGen.fetch_add(1, std::memory_order_release);
  stream_->pos.store(double(f) / ref_->ctx->sampleRate(), std::memory_order_relaxed);
}
double Mp3Player::position() const { return stream_ ? stream_->pos.load() : 0; }
long Mp3Player::underruns() const { return stream_ ? stream_->underruns.load() : 0; }
long Mp3Player::sourceRate() const { return stream_ ? stream_->fileRate.load() : 0; }

// ---- context

Context::Context(double rate, bool live) : rate_(rate), live_(live), core_(std::make_unique<Core>(rate)) {
  // The destination is set on the core directly because no command does that; wrap still records
  // an add, so a live core links it and frees it with the others.
  auto* d = new DestProc;
  core_->dest = d;  // before any renderer runs
  dest_ = wrap(d);
}

std::unique_ptr<Context> Context::offline(double sampleRate) {
  return std::unique_ptr<Context>(new Context(sampleRate, true));
}

Context::~Context() {
  // Closing the device ends its callbacks, so the renderer no longer runs when the steps below
  // apply commands and free processors on this thread.
  if (device_) SDL_CloseAudioDevice(SDL_AudioDeviceID(reinterpret_cast<uintptr_t>(device_)));
  if (device_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // Must come before the token is reset: the release then passes through send, which deletes the
  // processor. Later the handle would stay quiet and nothing would free it, as this core never
  // linked it.
  if (!live_) dest_ = Node();  // nothing but its handle holds it
  token_.reset();  // handles that outlive us stay quiet
  // The renderer has stopped: take over whatever it was handed and free it all.
  if (live_) {
    // Queued commands come before pending ones, in the order they were recorded. Applying them
    // links each processor whose add had not been taken yet, so that the core's destructor finds
    // it.
    core_->drain();
    for (auto& c : pending_) core_->apply(c);
  } else {
    for (auto& c : pending_)
      if (c.op == Cmd::add) delete c.a;
  }
  pending_.clear();
  dest_ = Node();
  core_.reset();
}

// The clock moves in whole quanta and marks the first frame not yet rendered: 375 quanta of 128
// frames at 48000 Hz read as 1.0 s.
double Context::currentTime() const {
  return double(core_->framesDone.load(std::memory_order_acquire)) / rate_;
}

// Records the add before the caller gets the handle, so no other command for the processor can
// precede it in the batch.
Node Context::wrap(Proc* p) {
  stats_.created++;
  Node n;
  n.ref_ = std::make_shared<Node::Ref>();
  n.ref_->ctx = this;
  n.ref_->proc = p;
  n.ref_->token = token_;
  Cmd c{};
  c.op = Cmd::add;
  c.a = p;
  send(c);
  return n;
}

void Context::send(const Cmd& c) {
  if (!live_) {
    // Nothing renders: a node exists only as long as its handle.
    if (c.op == Cmd::release) {
      delete c.a;
      stats_.freed++;
    }
    return;
  }
  pending_.push_back(c);
}

void Context::commit() {
  collect();
  if (!live_ || pending_.empty()) return;
  auto& q = core_->cmds;
  // A batch goes whole or stays pending, so the renderer does not meet a voice with only part of
  // its connections or events. Staged commands become visible with publish.
  if (q.space() < pending_.size()) return;  // the renderer is behind; try again next time
  for (auto& c : pending_) q.stage(c);
  q.publish();
  pending_.clear();
}

void Context::collect() {
  Proc* p;
  while (core_->dead.pop(p)) {
    delete p;
    stats_.freed++;
  }
}

const Stats& Context::stats() {
  collect();
  stats_.droppedEvents = core_->dropped.load(std::memory_order_relaxed);
  return stats_;
}

void Context::render(float* interleaved, size_t frames) {
  commit();
  core_->pullFrames(interleaved, frames);
  collect();
}

void Context::renderQuantum(float* interleaved) { core_->renderQuantum(interleaved); }

Oscillator Context::createOscillator(Wave type) {
  return createOscillator(PeriodicWave::basic(type == Wave::custom ? Wave::sine : type, rate_));
}

Oscillator Context::createOscillator(std::shared_ptr<const PeriodicWave> wave) {
  Oscillator o;
  static_cast<Node&>(o) = wrap(new OscProc(std::move(wave), rate_));
  return o;
}

Gain Context::createGain(double gain) {
  Gain g;
  static_cast<Node&>(g) = wrap(new GainProc(gain));
  return g;
}

Biquad Context::createBiquadFilter(FilterType type) {
  Biquad b;
  static_cast<Node&>(b) = wrap(new BiquadProc(type, rate_));
  return b;
}

Panner Context::createStereoPanner(double pan) {
  Panner p;
  static_cast<Node&>(p) = wrap(new PannerProc(pan));
  return p;
}

Delay Context::createDelay(double maxDelaySecs) {
  Delay d;
  static_cast<Node&>(d) = wrap(new DelayProc(maxDelaySecs, rate_));
  return d;
}

BufferSource Context::createBufferSource(std::shared_ptr<const Buffer> buffer) {
  BufferSource b;
  static_cast<Node&>(b) = wrap(new BufferProc(std::move(buffer)));
  return b;
}

Mp3Player Context::createMp3Player(std::vector<uint8_t> bytes, bool loop) {
  std::promise<std::vector<uint8_t>> ready;
  ready.set_value(std::move(bytes));
  return createMp3Player(ready.get_future().share(), loop);
}

Mp3Player Context::createMp3Player(std::shared_future<std::vector<uint8_t>> bytes, bool loop) {
  Mp3Player m;
  // The handle and the processor share this state, so play, pause and seek act on it through
  // atomics, without waiting for a commit.
  m.stream_ = std::make_shared<StreamShared>(std::move(bytes), rate_, loop, offlineMode());
  static_cast<Node&>(m) = wrap(new StreamProc(m.stream_));
  return m;
}

std::shared_ptr<const PeriodicWave> Context::createPeriodicWave(const std::vector<double>& real,
                                                               const std::vector<double>& imag, bool normalize) {
  return std::make_shared<PeriodicWave>(real, imag, normalize, rate_);
}

// ---- real-time output

namespace {
struct DeviceLink {
  std::atomic<Context*> ctx{nullptr};
};
void deviceCallback(void* ud, Uint8* stream, int len) {
  Context* ctx = static_cast<DeviceLink*>(ud)->ctx.load(std::memory_order_acquire);
  // len counts bytes and a stereo float frame takes eight: 4096 bytes are 512 frames. Until a
  // context is linked the callback writes silence.
  size_t frames = size_t(len) / (2 * sizeof(float));
  if (ctx) ctx->pullDevice(reinterpret_cast<float*>(stream), frames);
  else std::memset(stream, 0, size_t(len));
}
}  // namespace

void Context::pullDevice(float* out, size_t frames) { core_->pullFrames(out, frames); }

std::unique_ptr<Context> Context::realtime(double preferredRate) {
  // The device needs its userdata before the context exists, because the context is built from the
  // rate the device reports.
  static DeviceLink link;  // the callback's way to us; one output per process
  SDL_AudioDeviceID id = 0;
  SDL_AudioSpec want{}, have{};
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    want.freq = int(preferredRate);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = deviceCallback;
    want.userdata = &link;
    id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (id == 0) {
    std::fprintf(stderr, "[zenthrak] audio output unavailable: %s\n", SDL_GetError());
    return std::unique_ptr<Context>(new Context(preferredRate, false));
  }
  // have.freq may differ from the requested rate, as the open call allows that; format and channel
  // count stay as asked.
  std::unique_ptr<Context> c(new Context(have.freq, true));
  c->device_ = reinterpret_cast<void*>(uintptr_t(id));
  c->commit();
  // Release order pairs with the callback's acquire, so it sees a finished context. An SDL device
  // opens paused, and unpausing it last makes the first callback find the link set.
  link.ctx.store(c.get(), std::memory_order_release);
  SDL_PauseAudioDevice(id, 0);
  return c;
}

}  // namespace zk::ag
