/*
 * Finds the tallest free horizontal band by sorting the visible controls by their top edge and
 * sweeping down through the gaps between them.
 */
#include "platform/qt/free_strip.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qtui {

namespace {

constexpr std::uint32_t WS_VISIBLE = 0x10000000;
constexpr int kClearance = 2;

}  // namespace

std::optional<UnitRect> freeStrip(const host::DialogTemplate& dialogTemplate) {
  std::vector<std::pair<int, int>> spans;  // top and bottom of each visible control
  int left = dialogTemplate.cx;
  int right = 0;
  for (const host::DialogItem& item : dialogTemplate.items) {
    if ((item.style & WS_VISIBLE) == 0 || item.cx <= 0 || item.cy <= 0) continue;
    spans.emplace_back(item.y, item.y + item.cy);
    left = std::min<int>(left, item.x);
    right = std::max<int>(right, item.x + item.cx);
  }
  if (spans.empty()) return std::nullopt;
  std::sort(spans.begin(), spans.end());
  std::optional<UnitRect> tallest;
  int covered = 0;  // everything above this is taken
  const auto consider = [&](int top, int bottom) {
    const int height = bottom - top - 2 * kClearance;
    // Strictly greater, so the upper of two equal bands wins.
    if (height > 0 && (!tallest || height > tallest->cy))
      tallest = UnitRect{left, top + kClearance, right - left, height};
  };
  for (const auto& [top, bottom] : spans) {
    consider(covered, top);
    // The maximum matters when a control lies within another, as in a group box. With spans 10-60
    // and 20-30, covered stays 60, so the space inside the first is not taken for a gap.
    covered = std::max(covered, bottom);
  }
  consider(covered, dialogTemplate.cy);
  return tallest;
}

}  // namespace qtui
