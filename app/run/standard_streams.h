#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "platform/linux/unstalled_output.h"

namespace app {

// Opens a descriptor on each of 0, 1 and 2 that is closed: /dev/null for standard input, /dev/full
// for standard output and error, so that a run that writes to one says it was lost. Called first in
// main: a file the tool opened would otherwise take the lowest free descriptor, and its output.
void openClosedStandardStreams();

// Standard output and error as the tool writes them: a line at a time, never waiting for a reader
// (a pipe nobody reads, a terminal stopped with Ctrl-S).
class StandardStreams {
 public:
  StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }
  const host::NonBlockingFd& errorDescriptor() const { return errFile_.descriptor(); }

 private:
  host::UnstalledOutput outFile_;
  host::UnstalledOutput errFile_;
  host::UnstalledStreambuf outLines_{outFile_};
  host::UnstalledStreambuf errLines_{errFile_};
  std::ostream out_{&outLines_};
  std::ostream err_{&errLines_};
};

// Why standard output or error (`stream`, on descriptor `fd`) lost a write, once what is left of it
// had the run's grace; none when it is whole.
std::optional<std::string> standardOutputIncomplete(std::ostream& stream, int fd);

// What is left of both streams goes out within the run's grace.
void drainStandardStreams(std::ostream& out, std::ostream& err);

}  // namespace app
