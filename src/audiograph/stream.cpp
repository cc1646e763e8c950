// MP3 streaming: libmpg123 decodes the file from memory on a decoder thread at its own rate, and
// libsamplerate converts it to the context's rate.
#include "audiograph/stream.h"

#include <mpg123.h>
#include <samplerate.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

StreamShared::StreamShared(std::shared_future<std::vector<uint8_t>> bytes, double rate, bool loop, bool blocking)
    : source_(std::move(bytes)), rate_(rate), loop_(loop), blocking_(blocking), chunks_(new Chunk[NCHUNK]) {
  if (!source_.valid()) {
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
  bytes_ = source_.get();
  source_ = {};
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  int err = 0;
  mpg123_handle* mh = bytes_.empty() ? nullptr : mpg123_new(nullptr, &err);
  Mem mem{bytes_.data(), bytes_.size(), 0};
  bool good = mh && mpg123_replace_reader_handle(mh, memRead, memSeek, nullptr) == MPG123_OK;
  if (good) {
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    // Decode at the file's own rate, whatever it is; mono comes out on both sides.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t nrates = 0;
    mpg123_rates(&rates, &nrates);
    for (size_t i = 0; i < nrates; i++) mpg123_format(mh, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);
    good = mpg123_open_handle(mh, &mem) == MPG123_OK;
  }
  long rate = 0;
  int ch = 0, enc = 0;
  if (good) good = mpg123_getformat(mh, &rate, &ch, &enc) == MPG123_OK && rate > 0 && ch == 2;
  if (good) {
    fileRate = rate;
    ok = true;
    decode(mh);
    mpg123_close(mh);
  }
  if (mh) mpg123_delete(mh);
  done = true;
  if (blocking_) {
    std::lock_guard lk(m_);
    cv_.notify_all();
  }
}

void StreamShared::decode(void* handle) {
  auto* mh = static_cast<mpg123_handle*>(handle);
  const double inRate = double(fileRate.load());
  const double ratio = rate_ / inRate;
  // A band-limited sinc resampler between the file's rate and ours; none when they agree.
  int err = 0;
  SRC_STATE* src = inRate == rate_ ? nullptr : src_new(SRC_SINC_MEDIUM_QUALITY, 2, &err);
  if (inRate != rate_ && !src) return;
  constexpr int IN = 1152;  // one MPEG frame
  std::vector<float> in(IN * 2);
  std::vector<float> res(size_t(std::ceil(IN * std::max(1.0, ratio))) * 2 + 64);
  std::vector<float> pend;  // output-rate frames waiting to fill a chunk
  size_t pendAt = 0;        // samples of pend already published
  int gen = 0;
  int64_t start = 0;      // output frame of the next chunk
  double loopLen = 0;     // the file's length in output frames, once known
  int64_t sinceWrap = 0;  // input frames decoded since the last start from the top
  bool ended = false;     // the input is finished (a non-looping file, or an error)
  while (!quit_) {
    int want = wantGen.load(std::memory_order_acquire);
    if (want != gen) {
      gen = want;
      start = seekTo.load(std::memory_order_relaxed);
      int64_t at = int64_t(std::llround(double(start) / ratio));
      if (mpg123_seek(mh, off_t(at), SEEK_SET) < 0) start = 0, at = 0, mpg123_seek(mh, 0, SEEK_SET);
      sinceWrap = 1;  // a seek is a fresh start; only a pass that decodes nothing ends the loop
      if (src) src_reset(src);
      pend.clear();
      pendAt = 0;
      ended = false;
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
    // Decode and resample until a chunk's worth is waiting.
    pend.erase(pend.begin(), pend.begin() + long(pendAt));
    pendAt = 0;
    while (!ended && (pend.size() - pendAt) / 2 < size_t(CHUNK) && !quit_) {
      size_t got = 0;
      int rc = mpg123_read(mh, reinterpret_cast<unsigned char*>(in.data()), in.size() * sizeof(float), &got);
      long frames = long(got / (2 * sizeof(float)));
      bool last = false;
      sinceWrap += frames;
      if (rc == MPG123_DONE) {
        if (loop_ && sinceWrap > 0) {
          // Straight on from the start: the resampler keeps its state, so the loop joins seamlessly.
          if (loopLen == 0) loopLen = double(mpg123_tell(mh)) * ratio;
          mpg123_seek(mh, 0, SEEK_SET);
          sinceWrap = 0;
        } else {
          last = true;
        }
      } else if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT && frames == 0) {
        last = true;
      }
      if (!src) {
        pend.insert(pend.end(), in.begin(), in.begin() + frames * 2);
      } else {
        long used = 0;
        for (;;) {
          SRC_DATA d{};
          d.data_in = in.data() + used * 2;
          d.input_frames = frames - used;
          d.data_out = res.data();
          d.output_frames = long(res.size() / 2);
          d.src_ratio = ratio;
          d.end_of_input = last ? 1 : 0;
          if (src_process(src, &d) != 0) {
            last = true;
            break;
          }
          used += d.input_frames_used;
          pend.insert(pend.end(), res.begin(), res.begin() + d.output_frames_gen * 2);
          bool stuck = d.input_frames_used == 0 && d.output_frames_gen == 0;
          if (used < frames && !stuck) continue;
          if (!last || d.output_frames_gen == 0) break;  // at the very end: until the tail is out
        }
      }
      if (last) ended = true;
    }
    size_t avail = (pend.size() - pendAt) / 2;
    if (avail == 0) {
      if (ended) break;
      continue;
    }
    Chunk& c = chunks_[w % NCHUNK];
    int frames = int(std::min(avail, size_t(CHUNK)));
    std::memcpy(c.data, pend.data() + pendAt, sizeof(float) * 2 * size_t(frames));
    pendAt += size_t(frames) * 2;
    c.gen = gen;
    c.start = loopLen > 0 ? int64_t(std::fmod(double(start), loopLen)) : start;
    c.frames = frames;
    start += frames;
    publish(w_, w + 1);
  }
  if (src) src_delete(src);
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
