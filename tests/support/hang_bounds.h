#pragma once

#include <chrono>

namespace test {

// A time bound in a test says only "this never ends": at least ten times what the healthy path
// takes on a loaded two-core machine under the sanitizers. How fast the healthy path is, the
// benchmarks and the tests' printed figures say.

// A whole update on the real clock: the device's 35 s of pauses, about 40 s there.
inline constexpr std::chrono::seconds kRealClockUpdateHang{400};

}  // namespace test
