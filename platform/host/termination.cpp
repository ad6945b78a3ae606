/*
 * Turns termination signals into a recorded number while a run holds them, and lets them end the
 * process otherwise. The handler and the functions below share two atomics: one says whether
 * signals are held, the other keeps the first one caught. Releasing the hold neither clears nor
 * raises that signal, so the caller has to read it and act on it.
 */
#include "platform/host/termination.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace host {

namespace {

std::atomic<bool> g_holding{false};
std::atomic<int> g_held{0};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

const char* noticeFor(int signal) {
  switch (signal) {
    case SIGINT:
      return "battery-dfi-update: SIGINT: the update first leaves ROM mode, then the tool ends\n";
    case SIGTERM:
      return "battery-dfi-update: SIGTERM: the update first leaves ROM mode, then the tool ends\n";
    case SIGHUP:
      return "battery-dfi-update: SIGHUP: the update first leaves ROM mode, then the tool ends\n";
    default:
      return "battery-dfi-update: SIGQUIT: the update first leaves ROM mode, then the tool ends\n";
  }
}

// Async-signal-safe: atomics, write, signal and raise only.
void onTermination(int signal) {
  if (g_holding.load()) {
    int none = 0;
    // Only the first signal is kept and announced: after SIGINT, a SIGTERM finds a value other
    // than 0 and changes nothing.
    if (g_held.compare_exchange_strong(none, signal)) {
      const char* notice = noticeFor(signal);
      [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, notice, std::strlen(notice));
    }
    return;
  }
  // The signal is blocked while its handler runs, so the raised one takes its default action once
  // the handler returns.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void installTerminationHandling() {
  struct sigaction action {};
  action.sa_handler = onTermination;
  sigemptyset(&action.sa_mask);
  // Each handler run blocks all four signals, so one cannot interrupt another on the same thread.
  for (const int signal : kTerminationSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  for (const int signal : kTerminationSignals) sigaction(signal, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

void holdTermination(bool hold) { g_holding.store(hold); }

bool terminationHeld() { return g_holding.load(); }

void forgetHeldSignal() { g_held.store(0); }

int heldSignal() { return g_held.load(); }

bool terminationPending() { return g_held.load() != 0; }

}  // namespace host
