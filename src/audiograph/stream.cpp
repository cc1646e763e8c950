// MP3 streaming: libmpg123 reads the file from memory on a decoder thread, float stereo at the context's rate.
#include "audiograph/stream.h"

#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

namespace zk::ag {

namespace {

struct Mem {
  const uint8_t* p;
  size_t n;
  size_t pos;
};

mpg123_ssize_t memRead(void* h, void* buf, size_t n) {
  Mem* m = static_cast<Mem*>(h);
  size_t k = std::min(n, m->n - m->pos);
  std::memcpy(buf, m->p + m->pos, k);
  m->pos += k;
  return mpg123_ssize_t(k);
}

off_t memSeek(void* h, off_t off, int whence) {
  Mem* m = static_cast<Mem*>(h);
  off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(m->pos) : off_t(m->n);
  off_t to = base + off;
  if (to < 0 || size_t(to) > m->n) return -1;
  m->pos = size_t(to);
  return to;
}

}  // namespace

StreamShared::StreamShared(std::vector<uint8_t> bytes, double rate, bool loop, bool blocking)
    : bytes_(std::move(bytes)), rate_(rate), loop_(loop), blocking_(blocking), chunks_(new Chunk[NCHUNK]) {
  if (bytes_.empty()) {
    done = true;
    return;
  }
  thread_ = std::thread([this] { run(); });
}

StreamShared::~StreamShared() {
  {
    std::lock_guard lk(m_);
    quit_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void StreamShared::run() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  Mem mem{bytes_.data(), bytes_.size(), 0};
  bool good = mh && mpg123_replace_reader_handle(mh, memRead, memSeek, nullptr) == MPG123_OK;
  if (good) {
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    mpg123_format_none(mh);
    mpg123_format(mh, long(rate_), MPG123_STEREO, MPG123_ENC_FLOAT_32);
    good = mpg123_open_handle(mh, &mem) == MPG123_OK;
  }
  long fileRate = 0;
  int ch = 0, enc = 0;
  if (good) good = mpg123_getformat(mh, &fileRate, &ch, &enc) == MPG123_OK;
  if (good && fileRate != long(rate_)) {
    // Let the decoder resample to our rate.
    mpg123_close(mh);
    mem.pos = 0;
    mpg123_param(mh, MPG123_FORCE_RATE, long(rate_), 0);
    mpg123_format_none(mh);
    mpg123_format(mh, long(rate_), MPG123_STEREO, MPG123_ENC_FLOAT_32);
    good = mpg123_open_handle(mh, &mem) == MPG123_OK && mpg123_getformat(mh, &fileRate, &ch, &enc) == MPG123_OK;
  }
  if (!good) {
    if (mh) mpg123_delete(mh);
    done = true;
    return;
  }
  ok = true;
  int gen = 0;
  int64_t start = 0;
  while (!quit_) {
    int want = wantGen.load(std::memory_order_acquire);
    if (want != gen) {
      gen = want;
      start = seekTo.load(std::memory_order_relaxed);
      if (mpg123_seek(mh, off_t(start), SEEK_SET) < 0) start = 0, mpg123_seek(mh, 0, SEEK_SET);
    }
    size_t w = w_.load(std::memory_order_relaxed);
    if (w - r_.load(std::memory_order_acquire) >= size_t(NCHUNK)) {
      if (blocking_) {
        std::unique_lock lk(m_);
        cv_.wait_for(lk, std::chrono::milliseconds(50), [&] {
          return quit_ || w - r_.load() < size_t(NCHUNK) || wantGen.load() != gen;
        });
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the device thread never waits on us
      }
      continue;
    }
    Chunk& c = chunks_[w % NCHUNK];
    size_t got = 0;
    int rc = mpg123_read(mh, reinterpret_cast<unsigned char*>(c.data), sizeof(c.data), &got);
    int frames = int(got / (2 * sizeof(float)));
    if (frames > 0) {
      c.gen = gen;
      c.start = start;
      c.frames = frames;
      start += frames;
      publish(w_, w + 1);
    }
    if (rc == MPG123_DONE) {
      if (!loop_) break;
      mpg123_seek(mh, 0, SEEK_SET);
      start = 0;
    } else if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT && frames == 0) {
      break;
    }
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  done = true;
  if (blocking_) {
    std::lock_guard lk(m_);
    cv_.notify_all();
  }
}

void StreamShared::publish(std::atomic<size_t>& index, size_t value) {
  if (!blocking_) {
    index.store(value, std::memory_order_release);  // the real-time side takes no lock
    return;
  }
  {
    std::lock_guard lk(m_);
    index.store(value, std::memory_order_release);
  }
  cv_.notify_all();
}

bool StreamShared::read(float* l, float* r, int n) {
  int gen = wantGen.load(std::memory_order_acquire);
  int i = 0;
  bool any = false;
  while (i < n) {
    size_t rd = r_.load(std::memory_order_relaxed);
    if (rd == w_.load(std::memory_order_acquire)) {
      if (blocking_ && !done.load(std::memory_order_acquire) && !quit_) {
        std::unique_lock lk(m_);
        cv_.wait_for(lk, std::chrono::milliseconds(50), [&] { return w_.load() != rd || done.load() || quit_; });
        continue;
      }
      underruns.fetch_add(1, std::memory_order_relaxed);
      break;
    }
    Chunk& c = chunks_[rd % NCHUNK];
    if (c.gen != gen) {
      offset_ = 0;
      publish(r_, rd + 1);
      continue;
    }
    int k = std::min(n - i, c.frames - offset_);
    for (int j = 0; j < k; j++) {
      l[i + j] = c.data[2 * (offset_ + j)];
      r[i + j] = c.data[2 * (offset_ + j) + 1];
    }
    i += k;
    offset_ += k;
    any = true;
    pos.store(double(c.start + offset_) / rate_, std::memory_order_relaxed);
    if (offset_ >= c.frames) {
      offset_ = 0;
      publish(r_, rd + 1);
    }
  }
  for (; i < n; i++) l[i] = r[i] = 0;
  return any;
}

}  // namespace zk::ag
