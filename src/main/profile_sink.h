// The window's profiling sink: with ZENTHRAK_PROFILE naming a file, one line per frame of where the
// time went, for outside tools. Off (no file, no clock reads beyond the frame's own) otherwise.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "app/app.h"

namespace zk {

class ProfileSink {
 public:
  // The sink named by the environment variable var, or null when it is unset or empty. A file that
  // cannot be opened is reported on stderr and leaves the sink off.
  static std::unique_ptr<ProfileSink> fromEnv(const char* var = "ZENTHRAK_PROFILE");

  explicit ProfileSink(std::FILE* out);  // takes ownership; writes the column heading
  ~ProfileSink();
  ProfileSink(const ProfileSink&) = delete;
  ProfileSink& operator=(const ProfileSink&) = delete;

  // One frame. p.flush as the app measured it holds the compositor's work too; the record splits it
  // into the animation flush proper, compose (upload + draw) and present (the swap). cpu is the CPU
  // time of the whole process (every thread, the GL driver's too) since the previous frame; at is when
  // the frame started, in ms from the start of the process (frames per second come from it).
  void frame(const FrameProfile& p, double compose, double present, double cpu, double at);
  // A line starting with '#': start-up milestones and other notes that are not frames.
  void note(const std::string& text);

 private:
  std::FILE* out_;
};

}  // namespace zk
