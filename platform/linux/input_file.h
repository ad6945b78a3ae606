#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/linux/result.h"

namespace host {

// The most the tool reads of a settings or state file: far more than either needs.
constexpr std::size_t kInputFileLimit = std::size_t{1} << 20;

// A file as one handle found it: its bytes and what fstat said of that handle.
struct InputFile {
  std::string text;
  struct stat status {};
};

struct InputFailure {
  enum class Kind { Missing, NotRegular, TooLarge, Unreadable } kind = Kind::Unreadable;
  int cause = 0;  // errno, for Unreadable

  // "not a regular file", "larger than 1 MiB", "no such file" or "cannot be read: <reason>".
  std::string describe() const;
};

// Reads a whole regular file of at most kInputFileLimit bytes through one handle, opened without
// blocking (a FIFO never hangs the tool) and checked on that handle, never by path first.
Result<InputFile, InputFailure> readInputFile(const std::filesystem::path& path);

// Wipes text that held a secret before its memory is given back.
void wipe(std::string& text);

}  // namespace host
