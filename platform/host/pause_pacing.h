#pragma once

#include <optional>

#include "platform/host/clock.h"

namespace host {

// A pause the logic asks for stands between two of its steps on the bus, and is the least the
// gauge needs between them. On the real clock the host's own work since the last request, box or
// pause (the trace, the bus log, the emulated gauge's file, a repaint) is counted inside the pause
// that follows, so an update keeps the pace of its pauses however slow that work is; the time
// between two requests is never less than the pause between them. A pause that ends late is over
// when it was due, so the delay too counts inside a pause that follows before the next request.
// A box's time is the person's: a pause after one is whole.
class PausePacing {
 public:
  // A request to the bus or a box has just ended, or a pause was due to end.
  void stepEnded(Milliseconds at) { lastStep_ = at; }
  // What is left to wait at `now` of a pause of `asked`.
  Milliseconds remaining(Milliseconds asked, Milliseconds now) const;

 private:
  std::optional<Milliseconds> lastStep_;
};

}  // namespace host
