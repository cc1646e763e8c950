// zenthrak: process entry. Builds the application context on an 8 MiB start-up thread, then runs the window.
#include <pthread.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "main/context.h"

// The window icon, linked in by the build (see cmake/desktop.cmake).
extern "C" const unsigned char zk_window_icon_png[], zk_window_icon_png_end[];

namespace {

// _Exit runs no destructors or exit handlers, so stderr is flushed by hand first.
[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "zenthrak: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

struct StartupJob {
  std::optional<zk::AppContext> ctx;
  std::string error;
};

// An exception leaving a thread's start function would end the process, so its text goes into the
// job and ctx stays empty, which is how main tells failure.
void* buildOnStartupThread(void* arg) {
  auto* job = static_cast<StartupJob*>(arg);
  try {
    job->ctx = zk::buildContext();
    job->ctx->icon = {zk_window_icon_png, zk_window_icon_png_end};
  } catch (const std::exception& e) {
    job->error = e.what();
  }
  return nullptr;
}

}  // namespace

int main() {
  StartupJob job;
  pthread_attr_t attr;
  pthread_t thread;
  // Attributes must be initialised before the size is set, and || keeps that order; 8u << 20 is
  // 8388608 bytes.
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 8u << 20) != 0 ||
      pthread_create(&thread, &attr, buildOnStartupThread, &job) != 0)
    fatal("unable to create thread with 8MiB stack");
  pthread_attr_destroy(&attr);
  // The job lives on this stack and is read only after the join.
  pthread_join(thread, nullptr);
  if (!job.ctx) fatal("the application context failed during creation: " + job.error);

  try {
    return zk::runWindow(*job.ctx);
  } catch (const std::exception& e) {
    fatal(std::string("error while running Zenthrak: ") + e.what());
  }
}
