/*
 * Applies three restrictions, ignoring every return value so that one refused step does not stop
 * the rest.
 */
#include "platform/ProcessHardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace corvane::platform {

void hardenProcess() noexcept {
  const rlimit noCore{0, 0};
  (void)::setrlimit(RLIMIT_CORE, &noCore);
  (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

  rlimit memlock{};
  // Skipped when the soft limit already equals the hard one.
  if (::getrlimit(RLIMIT_MEMLOCK, &memlock) == 0 && memlock.rlim_cur != memlock.rlim_max) {
    memlock.rlim_cur = memlock.rlim_max;
    (void)::setrlimit(RLIMIT_MEMLOCK, &memlock);
  }
}

}  // namespace corvane::platform
