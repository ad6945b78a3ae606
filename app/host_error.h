#pragma once

#include <optional>
#include <string>
#include <utility>

#include "app/outcome/exit_status.h"

namespace app {

// What a start-up refusal is about, in the terms of whoever must mend it.
enum class Refusal {
  Setup,  // an option or setting is wrong
  NoKey,  // no full-access key
  InUse,  // the gauge or the device folder is taken, or can't be
  Reach,  // the bus, the emulated gauge's state or an output can't be used
};

// A step of the host that could not be done: what failed, and the one line the user is told; the
// run then ends with `status` (0 for --help and --version, answered).
struct HostError {
  Refusal what = Refusal::Setup;
  std::string line;
  int status = kExitBadSetup;
};

// A value, or the error that kept it from being made.
template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(HostError error) : error_(std::move(error)) {}

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const HostError& error() const { return error_; }

 private:
  std::optional<T> value_;
  HostError error_;
};

}  // namespace app
