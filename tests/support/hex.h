#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace test {

// Bytes as lower-case hex digits, two a byte, nothing between.
inline std::string hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  char digits[3];
  for (const std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

}  // namespace test
