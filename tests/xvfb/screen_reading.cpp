/*
 * Reduces a strip of an image to left-to-right column runs, judging ink by grey level.
 */
#include "tests/xvfb/screen_reading.h"

#include <algorithm>

namespace test {

std::vector<std::pair<int, int>> inkRuns(const QImage& image, int top, int bottom, int gap, bool light) {
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < image.width(); ++x) {
    bool ink = false;
    // Rows outside the image are skipped, and `bottom` itself is excluded.
    for (int y = std::max(0, top); y < std::min(image.height(), bottom) && !ink; ++y)
      ink = light ? qGray(image.pixel(x, y)) > 225 : qGray(image.pixel(x, y)) < 110;
    if (!ink) continue;
    // With `gap` 9, a run ending at 20 takes in ink at 29 but not at 30.
    if (!runs.empty() && x - runs.back().second <= gap) {
      runs.back().second = x;
    } else {
      runs.emplace_back(x, x);
    }
  }
  return runs;
}

}  // namespace test
