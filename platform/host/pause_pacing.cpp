/*
 * Takes the time since the last step off a pause: of 100 ms asked, 30 spent leave 70 and 130 leave
 * none.
 */
#include "platform/host/pause_pacing.h"

#include <algorithm>

namespace host {

Milliseconds PausePacing::remaining(Milliseconds asked, Milliseconds now) const {
  if (!lastStep_) return asked;
  const Milliseconds spent = std::max(Milliseconds(0), now - *lastStep_);
  return std::max(Milliseconds(0), asked - spent);
}

}  // namespace host
