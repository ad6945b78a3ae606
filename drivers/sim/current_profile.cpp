/*
 * Gives the simulated current at a moment: a fixed value, or a straight line between two timed
 * points.
 */
#include "drivers/sim/current_profile.h"

#include <algorithm>
#include <cmath>

namespace drivers::sim {

namespace {

std::int16_t rounded(double mA) {
  // Clamped before the cast, so 40000 gives 32767 instead of wrapping.
  return static_cast<std::int16_t>(std::clamp(std::lround(mA), -32768L, 32767L));
}

}  // namespace

std::int16_t currentAt(const Current& current, host::Milliseconds now) {
  if (const auto* fixed = std::get_if<double>(&current)) return rounded(*fixed);
  const auto& points = std::get<std::vector<CurrentPoint>>(current);
  const auto t = static_cast<double>(now.count());
  const auto next =
      std::find_if(points.begin(), points.end(), [t](const CurrentPoint& p) { return p.ms > t; });
  // Past the last point its value holds; the list must not be empty.
  if (next == points.end()) return rounded(points.back().mA);
  if (next == points.begin()) return rounded(next->mA);
  // The point before `next` lies at or before t, and strictly before next->ms.
  const auto& before = *(next - 1);
  // From 0 mA at 0 ms to -200 mA at 1000 ms, t = 250 gives -50.
  const double share = (t - before.ms) / (next->ms - before.ms);
  return rounded(before.mA + share * (next->mA - before.mA));
}

}  // namespace drivers::sim
