#include "platform/linux/termination.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/linux/posix_io.h"

namespace host {

namespace {

std::atomic<bool> g_holding{false};
std::atomic<int> g_held{0};
int g_wake = -1;
std::atomic<int> g_noticeFd{STDERR_FILENO};
std::atomic<bool> g_noticeOnSocket{false};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

// Ending the process by default, and catchable; SIGUSR1 is the dialog's outside message.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGXCPU, SIGXFSZ,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// A fault of the tool's own must still end it: these are held only when another process sent them.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kJobControlStops[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Made before any signal can come, so that the handler only writes them.
std::array<std::array<char, 112>, NSIG> g_notices{};
std::array<struct sigaction, NSIG> g_previous{};
std::array<struct sigaction, NSIG> g_stopsBefore{};

bool isFault(int signal) {
  for (const int fault : kFaultSignals) {
    if (fault == signal) return true;
  }
  return false;
}

bool sentByAnotherProcess(const siginfo_t* info) {
  if (info == nullptr) return false;
  const bool sent = info->si_code == SI_USER || info->si_code == SI_QUEUE || info->si_code == SI_TKILL;
  return sent && info->si_pid != ::getpid();
}

// Async-signal-safe: atomics, write, sigaction and raise only.
void onSignal(int signal, siginfo_t* info, void*) {
  if (g_holding.load() && (!isFault(signal) || sentByAnotherProcess(info))) {
    int none = 0;
    if (g_held.compare_exchange_strong(none, signal)) {
      const char* notice = g_notices[signal].data();
      const int fd = g_noticeFd.load();
      [[maybe_unused]] const ssize_t said =
          g_noticeOnSocket.load() ? ::send(fd, notice, std::strlen(notice), MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : ::write(fd, notice, std::strlen(notice));
      const std::uint64_t one = 1;
      if (g_wake >= 0) {
        [[maybe_unused]] const ssize_t woken = ::write(g_wake, &one, sizeof one);
      }
    }
    return;
  }
  // As without the tool: the disposition it found, taken once the handler returns.
  ::sigaction(signal, &g_previous[signal], nullptr);
  std::raise(signal);
}

void makeNotice(int signal) {
  char name[16];
  if (signal >= SIGRTMIN && signal <= SIGRTMAX) {
    std::snprintf(name, sizeof name, "SIGRTMIN+%d", signal - SIGRTMIN);
  } else {
    const char* abbreviation = sigabbrev_np(signal);
    std::snprintf(name, sizeof name, "SIG%s", abbreviation != nullptr ? abbreviation : "?");
  }
  std::snprintf(g_notices[signal].data(), g_notices[signal].size(),
                "battery-dfi-update: %s: the update first leaves ROM mode, then the tool ends\n", name);
}

template <typename Each>
void forEachHeld(Each each) {
  for (const int signal : kEndingSignals) each(signal);
  for (const int signal : kFaultSignals) each(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) each(signal);
}

}  // namespace

void installTerminationHandling() {
  if (g_wake < 0) g_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  struct sigaction action {};
  action.sa_sigaction = onSignal;
  sigemptyset(&action.sa_mask);
  forEachHeld([&](int signal) { sigaddset(&action.sa_mask, signal); });
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  forEachHeld([&](int signal) {
    struct sigaction found {};
    ::sigaction(signal, nullptr, &found);
    // Ignored by whoever started the tool (nohup, a background job): it stays ignored.
    if (found.sa_handler == SIG_IGN) return;
    // Installed again (tests do): the handler is no disposition to go back to.
    if (!((found.sa_flags & SA_SIGINFO) != 0 && found.sa_sigaction == onSignal)) g_previous[signal] = found;
    makeNotice(signal);
    ::sigaction(signal, &action, nullptr);
  });
  std::signal(SIGPIPE, SIG_IGN);
}

void holdTermination(bool hold) {
  if (hold == g_holding.load()) return;
  // A stopped process would keep the gauge in ROM mode for as long as it is stopped.
  for (const int signal : kJobControlStops) {
    if (hold) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      ::sigaction(signal, &ignore, &g_stopsBefore[signal]);
    } else {
      ::sigaction(signal, &g_stopsBefore[signal], nullptr);
    }
  }
  g_holding.store(hold);
}

void sayNoticesOn(int fd, bool socket, bool onDisk) {
  int relay[2];
  if (onDisk && ::pipe2(relay, O_CLOEXEC) == 0) {
    // The handler may not wait for a disk: it hands the notice to a thread that may.
    ::fcntl(relay[1], F_SETFL, O_NONBLOCK);
    std::thread([from = relay[0], fd] {
      sigset_t all;
      sigfillset(&all);
      ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
      std::array<char, 256> notice{};
      for (;;) {
        const ssize_t got = ::read(from, notice.data(), notice.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        writeAll(fd, std::string_view(notice.data(), static_cast<std::size_t>(got)));
      }
    }).detach();
    fd = relay[1];
    socket = false;
  }
  g_noticeOnSocket = socket;
  g_noticeFd = fd;
}

bool terminationHeld() { return g_holding.load(); }

void forgetHeldSignal() {
  g_held.store(0);
  std::uint64_t count = 0;
  if (g_wake >= 0) {
    [[maybe_unused]] const ssize_t drained = ::read(g_wake, &count, sizeof count);
  }
}

int heldSignal() { return g_held.load(); }

bool terminationPending() { return g_held.load() != 0; }

int heldSignalWakeFd() { return g_wake; }

}  // namespace host
