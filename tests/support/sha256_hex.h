#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/sha256.h"
#include "tests/support/hex.h"

namespace test {

// The SHA-256 of `bytes` in lower-case hex, as SHA256SUMS lists it.
inline std::string sha256Hex(const std::vector<std::uint8_t>& bytes) {
  host::Sha256 hash;
  hash.add(bytes.data(), bytes.size());
  return hex(hash.digest());
}

}  // namespace test
