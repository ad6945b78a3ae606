#include "app/run/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace app {

void openClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this one, since those below it are open by now.
    const int opened = ::open("/dev/null", O_RDWR);
    // No /dev/null: nothing safe is left to hold the descriptor, so the tool stops before writing.
    if (opened != fd) ::_exit(2);
  }
}

StandardStreams::StandardStreams()
    : outFile_(host::NonBlockingFd::inherited(STDOUT_FILENO)),
      errFile_(host::NonBlockingFd::inherited(STDERR_FILENO)) {}

std::optional<std::string> standardOutputIncomplete(std::ostream& stream) {
  stream.flush();
  if (auto* lines = dynamic_cast<host::UnstalledStreambuf*>(stream.rdbuf())) {
    if (!lines->output().drain()) return lines->output().whyNotWhole();
    return std::nullopt;
  }
  if (!stream) return "a write to it failed";
  return std::nullopt;
}

void drainStandardStreams(std::ostream& out, std::ostream& err) {
  standardOutputIncomplete(out);
  standardOutputIncomplete(err);
}

}  // namespace app
