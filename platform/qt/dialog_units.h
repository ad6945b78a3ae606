#pragma once

#include <cstdint>

namespace qtui {

// The dialog font's base units in pixels: horizontal (average letter width), vertical (height).
struct BaseUnits {
  int x = 0;
  int y = 0;
};

// a * b / c rounded half away from zero, in 64 bits; -1 for a zero divisor, as the device's does.
constexpr int mulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const bool negative = (product < 0) != (c < 0);
  const std::int64_t magnitude = product < 0 ? -product : product;
  const std::int64_t divisor = c < 0 ? -static_cast<std::int64_t>(c) : c;
  const std::int64_t quotient = (magnitude + divisor / 2) / divisor;
  return static_cast<int>(negative ? -quotient : quotient);
}

// The horizontal base unit from the width of the 52 letters A-Z a-z, rounded.
constexpr int averageLetterWidth(int widthOf52Letters) { return (widthOf52Letters + 26) / 52; }

struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// Each value is scaled on its own (x·bx/4, y·by/8) and the size added to the origin, so a
// rectangle's right edge may differ by a pixel from scaling x + width at once.
constexpr PixelRect toPixels(int x, int y, int width, int height, BaseUnits units) {
  const int left = mulDiv(x, units.x, 4);
  const int top = mulDiv(y, units.y, 8);
  return {left, top, left + mulDiv(width, units.x, 4), top + mulDiv(height, units.y, 8)};
}

}  // namespace qtui
