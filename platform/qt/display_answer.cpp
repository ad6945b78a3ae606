#include "platform/qt/display_answer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace qtui {

namespace {

// Runs `probe` in a child process and waits at most `bound` for its verdict: the libraries wait
// for a display's answer for good, and no call of theirs can be given up half way.
template <typename Probe>
bool answersWithin(std::chrono::milliseconds bound, Probe probe) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    const char verdict = probe() ? 1 : 0;
    [[maybe_unused]] const ssize_t said = ::write(ends[1], &verdict, 1);
    ::_exit(0);
  }
  ::close(ends[1]);
  char verdict = 0;
  bool answered = false;
  if (child > 0) {
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    pollfd wanted{ends[0], POLLIN, 0};
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
      const int ready = ::poll(&wanted, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
      if (ready < 0 && errno == EINTR) continue;
      answered = ready == 1 && ::read(ends[0], &verdict, 1) == 1;
      break;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  ::close(ends[0]);
  return answered && verdict == 1;
}

}  // namespace

bool xDisplayAnswers(const std::string& display, std::chrono::milliseconds bound) {
  return answersWithin(bound, [&display] {
    // xcb_connect returns once the server's set-up reply came, or the connection failed.
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
  });
}

bool waylandDisplayAnswers(const std::string& path, std::chrono::milliseconds bound) {
  return answersWithin(bound, [&path] {
    wl_display* display = wl_display_connect(path.c_str());
    if (display == nullptr) return false;
    const bool answers = wl_display_roundtrip(display) >= 0;
    wl_display_disconnect(display);
    return answers;
  });
}

}  // namespace qtui
