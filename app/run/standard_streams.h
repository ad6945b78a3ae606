#pragma once

namespace app {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Called first in main: a file
// the tool opened would otherwise take the lowest free descriptor, and its output with it.
void openClosedStandardStreams();

}  // namespace app
