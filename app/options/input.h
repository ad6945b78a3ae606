#pragma once

#include <sys/stat.h>

#include <string>

namespace app {

// A file the run reads: no output may be written over it.
struct Input {
  std::string what;  // "the state file /x/sim-gauge.json"
  struct stat status {};
};

}  // namespace app
