#include "platform/background.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zk {

void yieldToTheGame() {
  // On Linux the nice value belongs to the thread named by its id.
  setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
}

}  // namespace zk
