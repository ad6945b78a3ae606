#pragma once

#include <cstdint>

#include "drivers/sim/sim_state.h"
#include "platform/host/clock.h"

namespace drivers::sim {

// The current at clock time `now`, rounded to whole mA: linear between a profile's points, held
// before the first and after the last.
std::int16_t currentAt(const Current& current, host::Milliseconds now);

}  // namespace drivers::sim
