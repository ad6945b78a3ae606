#pragma once

#include <filesystem>
#include <string>

namespace test {

// The immutable attribute on a file or folder while this lives: as root, nothing else stops a
// write. A test run by another user takes root for the attribute through `sudo -n`.
class Immutable {
 public:
  explicit Immutable(std::filesystem::path path);
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  ~Immutable();

  bool set() const { return refusal_.empty(); }
  // Why it could not be set, for the test's skip; empty once set.
  const std::string& refusal() const { return refusal_; }

 private:
  std::filesystem::path path_;
  std::string refusal_;
};

}  // namespace test
