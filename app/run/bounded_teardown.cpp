/*
 * Destroys the frontend on the calling thread while a second thread times it and ends the process
 * if the limit passes first.
 */
#include "app/run/bounded_teardown.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace app {

void tearDownWithin(std::unique_ptr<qtui::Frontend> frontend, int status, std::chrono::milliseconds limit,
                    const std::function<void()>& beforeExit) {
  std::mutex mutex;
  std::condition_variable done;
  bool gone = false;
  std::thread watch([&] {
    std::unique_lock lock(mutex);
    // The predicate covers a spurious wake-up and a notice given before the wait began.
    if (done.wait_for(lock, limit, [&] { return gone; })) return;
    beforeExit();
    ::_exit(status);
  });
  frontend.reset();
  {
    const std::lock_guard lock(mutex);
    gone = true;
  }
  done.notify_one();
  watch.join();
}

}  // namespace app
