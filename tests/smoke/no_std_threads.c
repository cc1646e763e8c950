// Preloaded into the game by a smoke test: threads started by the C++ library (std::thread, std::async)
// fail as they would under a process limit. Threads of the C library, SDL and the GL driver still start.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <string.h>

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  static int (*real)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  if (!real) real = (int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*))dlsym(RTLD_NEXT, "pthread_create");
  Dl_info info;
  if (dladdr((void*)start, &info) && info.dli_fname && strstr(info.dli_fname, "libstdc++")) return EAGAIN;
  return real(thread, attr, start, arg);
}
