#pragma once

#include <nettle/sha2.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace host {

// A SHA-256 over bytes handed in pieces.
class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, SHA256_DIGEST_SIZE>;

  Sha256() { sha256_init(&context_); }
  void add(const std::uint8_t* data, std::size_t length) { sha256_update(&context_, length, data); }
  // The digest of everything added so far; adding may go on.
  Digest digest() const {
    sha256_ctx copy = context_;
    Digest result{};
    sha256_digest(&copy, result.size(), result.data());
    return result;
  }

 private:
  sha256_ctx context_{};
};

}  // namespace host
