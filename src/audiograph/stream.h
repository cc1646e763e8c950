// A looping MP3 decoded ahead on its own thread at the file's own rate, resampled to the context's rate,
// into a ring of chunks that the renderer plays from.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zk::ag {

struct StreamShared {
  // blocking: the renderer waits for the decoder instead of playing silence (offline rendering).
  // The bytes may still be loading: only the decoder thread waits for them.
  StreamShared(std::shared_future<std::vector<uint8_t>> bytes, double rate, bool loop, bool blocking);
  ~StreamShared();

  // Game thread.
  std::atomic<bool> playing{false};
  std::atomic<int> wantGen{0};
  std::atomic<int64_t> seekTo{0};  // frames
  // Published by the renderer (and by seek).
  std::atomic<double> pos{0};
  std::atomic<long> underruns{0};
  std::atomic<bool> ok{false};    // decoder opened the file
  std::atomic<long> fileRate{0};  // the file's own rate, once opened
  std::atomic<bool> done{false};  // decoder gave up or reached the end of a non-looping file

  // Renderer: fills n stereo frames; false when it produced nothing.
  bool read(float* l, float* r, int n);

 private:
  static constexpr int CHUNK = 1024;
  static constexpr int NCHUNK = 64;
  struct Chunk {
    int gen;
    int64_t start;
    int frames;
    float data[CHUNK * 2];
  };
  void run();
  void decode(void* handle);  // the decoding loop, on an opened mpg123 handle
  void publish(std::atomic<size_t>& index, size_t value);  // moves a ring index; wakes the other side

  std::shared_future<std::vector<uint8_t>> source_;
  std::vector<uint8_t> bytes_;
  double rate_;
  bool loop_, blocking_;
  std::unique_ptr<Chunk[]> chunks_;
  std::atomic<size_t> w_{0}, r_{0};
  int offset_ = 0;  // renderer: frames used of the chunk at r_
  std::atomic<bool> quit_{false};
  // Blocking mode only: the decoder and the offline renderer wait for each other here instead of spinning.
  std::mutex m_;
  std::condition_variable cv_;
  std::thread thread_;
};

}  // namespace zk::ag
