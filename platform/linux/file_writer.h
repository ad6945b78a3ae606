#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace host {

// Writes a descriptor that never waits for a reader but may wait for its disk (a regular file on a
// card that stalls, on a share that hangs) from a thread of its own: the run only hands it text.
// The thread keeps a descriptor of its own, so that one closed or reused meanwhile is never written.
class FileWriter {
 public:
  explicit FileWriter(int fd);
  // Left to finish by itself: a write that hangs holds no one.
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Keeps `text` for the thread; past `bound` bytes not yet taken the file is given up as too slow.
  void write(std::string_view text, std::size_t bound);
  // Waits until all that was kept is on the file, or `until` (at least a moment from now); past it
  // the file is given up.
  bool drain(std::chrono::steady_clock::time_point until);
  bool whole() const;
  bool lost() const;
  // "the file was too slow to take it", or the fault; empty when it is whole.
  std::string whyNotWhole() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace host
