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

// A uniform scale of the whole dialog, numerator / denominator; 1 at the font's own size.
struct Scale {
  int numerator = 1;
  int denominator = 1;
  constexpr int apply(int pixels) const { return mulDiv(pixels, numerator, denominator); }
};

// The largest scale at which `size` fits into `room`, keeping its aspect.
constexpr Scale fitting(int width, int height, int roomWidth, int roomHeight) {
  if (width <= 0 || height <= 0) return {};
  // Width-limited when roomWidth / width <= roomHeight / height.
  if (static_cast<std::int64_t>(roomWidth) * height <= static_cast<std::int64_t>(roomHeight) * width)
    return {roomWidth, width};
  return {roomHeight, height};
}

// Each value is scaled on its own (x·bx/4, y·by/8) and the size added to the origin, so a
// rectangle's right edge may differ by a pixel from scaling x + width at once. A scale multiplies
// the base units before the rounding, so a scaled layout is the template's as finely as pixels allow.
constexpr PixelRect toPixels(int x, int y, int width, int height, BaseUnits units, Scale scale = {}) {
  const auto along = [&scale](int value, int unit, int per) {
    return mulDiv(value * unit, scale.numerator, per * scale.denominator);
  };
  const int left = along(x, units.x, 4);
  const int top = along(y, units.y, 8);
  return {left, top, left + along(width, units.x, 4), top + along(height, units.y, 8)};
}

}  // namespace qtui
