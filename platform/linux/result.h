#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace host {

// Why a step could not be done, in the one line the user is told, with the errno of the system
// call that failed; 0 when the tool refused on its own.
struct Failure {
  std::string line;
  int errnum = 0;
};

// The value of a step that makes nothing but may fail.
struct Done {};

// A value, or the error that kept it from being made.
template <typename T, typename E = Failure>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  explicit operator bool() const { return state_.index() == 0; }
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

}  // namespace host
