// The audio graph: a context with Web-Audio-style nodes and parameter automation, rendered in 128-frame quanta.
//
// The game thread holds handles and records commands; commit() hands a batch to the renderer through a
// lock-free queue. The renderer alone owns the processors; finished voices whose handles are gone come
// back through a second queue and are deleted on the game thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "audiograph/wavetable.h"

namespace zk::ag {

constexpr int QUANTUM = 128;  // frames per render quantum

class Context;
struct Proc;
struct Core;
struct StreamShared;

// A command from the game thread to the renderer.
struct Cmd {
  enum Op : uint8_t { add, release, connect, disconnect, event, cancel, start, stop } op;
  uint8_t type = 0;  // automation event type
  int16_t idx = -1;  // parameter index, or -1 for the node itself
  Proc* a = nullptr;
  Proc* b = nullptr;
  double t = 0;
  double v = 0;
};

// One channel of samples at a rate; immutable once handed to a source.
struct Buffer {
  double sampleRate = 48000;
  std::vector<float> data;
};

enum class FilterType { lowpass, highpass };

// Handle to a node's parameter.
class Param {
 public:
  Param() = default;
  void setValueAtTime(double v, double t) const;
  void linearRampToValueAtTime(double v, double t) const;
  void exponentialRampToValueAtTime(double v, double t) const;
  void cancelScheduledValues(double t) const;
  double value() const;  // the value the renderer computed last (the default before it ran)

 private:
  friend class Node;
  void event(uint8_t type, double v, double t) const;
  Param(Context* ctx, Proc* proc, int index) : ctx_(ctx), proc_(proc), index_(index) {}
  Context* ctx_ = nullptr;
  Proc* proc_ = nullptr;
  int index_ = 0;
};

// Handle to a node. Copies share one reference; when the last goes the engine may free the node once it
// has finished (a source that stopped, or a node whose inputs have all gone).
class Node {
 public:
  Node() = default;
  void connect(const Node& dst) const;
  void connect(const Param& dst) const;
  void disconnect() const;  // every outgoing connection
  explicit operator bool() const { return bool(ref_); }

 protected:
  friend class Context;
  struct Ref {
    Context* ctx;
    Proc* proc;
    std::weak_ptr<int> token;
    ~Ref();
  };
  Param param(int i) const { return Param(ref_->ctx, ref_->proc, i); }
  void startAt(double t) const;
  void stopAt(double t) const;
  std::shared_ptr<Ref> ref_;
};

class Oscillator : public Node {
 public:
  Param frequency() const { return param(0); }
  Param detune() const { return param(1); }
  void start(double t = 0) const { startAt(t); }
  void stop(double t = 0) const { stopAt(t); }
};

class Gain : public Node {
 public:
  Param gain() const { return param(0); }
};

class Biquad : public Node {
 public:
  Param frequency() const { return param(0); }
  Param Q() const { return param(1); }
  Param gain() const { return param(2); }
  Param detune() const { return param(3); }
};

class Panner : public Node {
 public:
  Param pan() const { return param(0); }
};

class Delay : public Node {
 public:
  Param delayTime() const { return param(0); }
};

class BufferSource : public Node {
 public:
  void start(double t = 0) const { startAt(t); }
  void stop(double t = 0) const { stopAt(t); }
};

// A looping MP3 decoded ahead on its own thread; plays like a media element routed into the graph.
class Mp3Player : public Node {
 public:
  bool loaded() const;   // the file decoded its first frames
  void play() const;
  void pause() const;
  bool paused() const;
  void seek(double secs) const;
  double position() const;  // seconds into the file
  long underruns() const;   // quanta that found no decoded audio
  long sourceRate() const;  // the file's own sample rate; 0 until it is open

 private:
  friend class Context;
  std::shared_ptr<StreamShared> stream_;
};

struct Stats {
  long created = 0;  // processors made
  long freed = 0;    // processors deleted after the renderer let them go
  long live() const { return created - freed; }
  long droppedEvents = 0;  // automation events refused because a parameter's timeline was full
};

class Context {
 public:
  // An offline context: rendered only by render(), on the caller's thread.
  static std::unique_ptr<Context> offline(double sampleRate);
  // Real-time output through the default audio device; if it cannot be opened the context is silent
  // (live() false) and drops everything it is given.
  static std::unique_ptr<Context> realtime(double preferredRate = 48000);
  ~Context();

  double sampleRate() const { return rate_; }
  double currentTime() const;
  bool live() const { return live_; }
  bool offlineMode() const { return !device_; }

  Node destination() const { return dest_; }
  Oscillator createOscillator(Wave type = Wave::sine);
  Oscillator createOscillator(std::shared_ptr<const PeriodicWave> wave);
  Gain createGain(double gain = 1);
  Biquad createBiquadFilter(FilterType type);
  Panner createStereoPanner(double pan = 0);
  Delay createDelay(double maxDelaySecs = 1);
  BufferSource createBufferSource(std::shared_ptr<const Buffer> buffer);
  Mp3Player createMp3Player(std::vector<uint8_t> bytes, bool loop = true);
  // The same from bytes that may still be loading; the decoder thread, never the caller, waits for them.
  Mp3Player createMp3Player(std::shared_future<std::vector<uint8_t>> bytes, bool loop = true);
  std::shared_ptr<const PeriodicWave> createPeriodicWave(const std::vector<double>& real,
                                                         const std::vector<double>& imag, bool normalize = true);

  // Hands everything recorded since the last commit to the renderer in one piece. Never waits: a batch
  // that does not fit stays pending and goes with the next commit.
  void commit();

  // Offline: renders frames into interleaved stereo (may be null to discard); commits first.
  void render(float* interleaved, size_t frames);

  const Stats& stats();  // game-thread view, after collecting what the renderer returned

  // For the device callback: renders frames of interleaved stereo.
  void pullDevice(float* interleaved, size_t frames);
  void renderQuantum(float* interleaved);

 private:
  friend class Node;
  friend class Param;
  friend class Mp3Player;
  Context(double rate, bool live);
  Node wrap(Proc* p);
  void send(const Cmd& c);
  void collect();

  double rate_;
  bool live_;
  void* device_ = nullptr;  // the output device, when real-time
  std::unique_ptr<Core> core_;
  Node dest_;
  std::vector<Cmd> pending_;
  std::shared_ptr<int> token_ = std::make_shared<int>(0);  // handles check it before talking to us
  Stats stats_;
};

// Writes 16-bit PCM stereo WAV; false on failure.
bool writeWav(const std::string& path, const float* interleaved, size_t frames, int sampleRate);

}  // namespace zk::ag
