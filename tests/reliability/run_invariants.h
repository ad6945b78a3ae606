#pragma once

#include <string>
#include <vector>

#include "tests/support/scripted_run.h"

namespace test {

// What a finished run must never break, whatever failed on the bus: the ROM-mode exit is sent
// once ROM mode was entered; a gauge whose exit went through is out of ROM mode; an OK marker or a
// success box only with the image in the data flash (and Impedance Track running for the box).
// Returns one line per broken rule.
std::vector<std::string> invariantViolations(const ScriptedRun& run, const ScriptedRun::Result& result,
                                             const Image& image);

// Requests of a bus log that failed.
int failedRequests(const std::vector<std::string>& busLog);

}  // namespace test
