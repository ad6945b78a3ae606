/*
 * Turns SIGUSR1 into a dialog message. The constructor publishes the manager in a global atomic,
 * which the handler reads to post.
 */
#include "app/run/user_signal.h"

#include <atomic>
#include <csignal>

#include "ui/resource.h"

namespace app {

namespace {

std::atomic<host::DialogManager*> g_target{nullptr};
struct sigaction g_previous {};

static_assert(std::atomic<host::DialogManager*>::is_always_lock_free &&
                  std::atomic<UINT>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

// Async-signal-safe: two lock-free atomic operations.
void onUserSignal(int) {
  if (host::DialogManager* manager = g_target.load()) manager->post(WM_USER_CLICKED_OK);
}

}  // namespace

UserSignalMessage::UserSignalMessage(host::DialogManager& manager) {
  // Stored before the handler goes in, so the first signal already finds its manager.
  g_target.store(&manager);
  struct sigaction action {};
  action.sa_handler = onUserSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, &g_previous);
}

UserSignalMessage::~UserSignalMessage() {
  // The earlier disposition returns before the pointer is cleared.
  sigaction(SIGUSR1, &g_previous, nullptr);
  g_target.store(nullptr);
}

}  // namespace app
