#pragma once

#include <ostream>

#include "app/options/environment.h"

namespace app {

// The whole tool: options and settings, the run, its exit status. The scripted operator writes
// on `out`; refusals are one line on `err`.
int runTool(int argc, char** argv, std::ostream& out, std::ostream& err, const Environment& environment);

}  // namespace app
