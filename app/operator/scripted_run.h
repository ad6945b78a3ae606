#pragma once

#include <ostream>

#include "app/options/environment.h"
#include "app/run/station.h"

namespace app {

// The scripted operator's run on the terminal: the dialog driven headless, its boxes and progress
// on `out`, then the result line and, when asked for, the report. Returns the exit status.
int runScripted(Station& run, std::ostream& out, std::ostream& err, const Environment& environment);

}  // namespace app
