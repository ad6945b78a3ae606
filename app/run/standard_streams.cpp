#include "app/run/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace app {

namespace {

std::array<bool, 3> g_closedAtStart{};

}  // namespace

void openClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    g_closedAtStart[static_cast<std::size_t>(fd)] = true;
    // The lowest free descriptor: this one, since those below it are open by now. On an output a
    // write fails, so that what the run had to say there is not lost without a word.
    int opened = fd == STDIN_FILENO ? -1 : ::open("/dev/full", O_WRONLY);
    if (opened == -1) opened = ::open("/dev/null", O_RDWR);
    // No /dev/null: nothing safe is left to hold the descriptor, so the tool stops before writing.
    if (opened != fd) ::_exit(2);
  }
}

StandardStreams::StandardStreams()
    : outFile_(host::NonBlockingFd::inherited(STDOUT_FILENO)),
      errFile_(host::NonBlockingFd::inherited(STDERR_FILENO)) {}

std::optional<std::string> standardOutputIncomplete(std::ostream& stream, int fd) {
  stream.flush();
  std::optional<std::string> why;
  if (auto* lines = dynamic_cast<host::UnstalledStreambuf*>(stream.rdbuf())) {
    if (!lines->output().drain()) why = lines->output().whyNotWhole();
  } else if (!stream) {
    why = "a write to it failed";
  }
  if (why && g_closedAtStart[static_cast<std::size_t>(fd)]) return "it was closed when the tool started";
  return why;
}

void drainStandardStreams(std::ostream& out, std::ostream& err) {
  standardOutputIncomplete(out, STDOUT_FILENO);
  standardOutputIncomplete(err, STDERR_FILENO);
}

}  // namespace app
