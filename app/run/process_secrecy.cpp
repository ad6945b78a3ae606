/*
 * Sets two process-wide kernel limits on core dumps.
 */
#include "app/run/process_secrecy.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace app {

void protectProcessSecrets() {
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // Zero covers the hard limit too, so an unprivileged process cannot raise it again.
  const struct rlimit none {};
  ::setrlimit(RLIMIT_CORE, &none);
}

}  // namespace app
