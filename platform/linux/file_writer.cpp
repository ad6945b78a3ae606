/*
 * Moves writes to a possibly stalled file onto a detached thread, so callers only append to a
 * buffer. The writer object and the thread share one state under a mutex, and a single condition
 * variable announces new text, finished writes, faults and closing. A fault or a file given up as
 * too slow is final: later text is dropped. Call drain() before judging the result, since text
 * still on its way also counts as not whole.
 */
#include "platform/linux/file_writer.h"

#include <fcntl.h>
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/linux/posix_io.h"
#include "platform/linux/unique_fd.h"

namespace host {

// Held by shared pointer from both sides, so it and its descriptor last until the thread ends,
// even when the writer object is gone first.
struct FileWriter::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::string pending;
  UniqueFd fd;
  bool writing = false;
  bool closing = false;
  bool tooSlow = false;
  int failure = 0;
};

namespace {

void writeKept(const std::shared_ptr<FileWriter::State>& state) {
  // Signals stay with the threads that handle them.
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->changed.wait(lock, [&] { return !state->pending.empty() || state->closing; });
    // Closing alone does not stop the thread: text still pending is written first, and it ends on
    // the next pass.
    if (state->pending.empty() || state->failure != 0) return;
    std::string chunk;
    chunk.swap(state->pending);
    // Set before the lock is released: the buffer is empty by now, and without this flag drain()
    // would take the chunk in flight as written.
    state->writing = true;
    lock.unlock();
    const int cause = writeAll(state->fd.get(), chunk);
    lock.lock();
    state->writing = false;
    if (cause != 0) {
      state->failure = cause;
      state->pending.clear();
    }
    state->changed.notify_all();
  }
}

}  // namespace

FileWriter::FileWriter(int fd) : state_(std::make_shared<State>()) {
  state_->fd.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!state_->fd) {
    state_->failure = errno;
    return;
  }
  try {
    std::thread(writeKept, state_).detach();
  } catch (const std::system_error& failed) {
    // With no thread to empty the buffer, the recorded failure makes write() drop its text and
    // drain() return at once.
    state_->failure = failed.code().value();
  }
}

FileWriter::~FileWriter() {
  const std::lock_guard lock(state_->mutex);
  state_->closing = true;
  state_->changed.notify_all();
}

void FileWriter::write(std::string_view text, std::size_t bound) {
  const std::lock_guard lock(state_->mutex);
  if (state_->failure != 0 || state_->tooSlow || text.empty()) return;
  state_->pending += text;
  // The chunk the thread has already taken is not counted: with a bound of 10 and 8 bytes pending,
  // 3 more make 11 and the file is given up.
  if (state_->pending.size() > bound) {
    // The file has stopped taking it: nothing more goes out, and the run does not wait for it.
    state_->tooSlow = true;
    state_->pending.clear();
  }
  state_->changed.notify_all();
}

bool FileWriter::drain(std::chrono::steady_clock::time_point until) {
  // A healthy disk takes what is left in microseconds: even past the grace, what was said last
  // (why another output is incomplete) gets that moment.
  until = std::max(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
  std::unique_lock lock(state_->mutex);
  const bool written = state_->changed.wait_until(lock, until, [&] {
    return state_->failure != 0 || state_->tooSlow || (state_->pending.empty() && !state_->writing);
  });
  if (!written) {
    state_->tooSlow = true;
    state_->pending.clear();
  }
  return state_->failure == 0 && !state_->tooSlow;
}

bool FileWriter::whole() const {
  const std::lock_guard lock(state_->mutex);
  return state_->failure == 0 && !state_->tooSlow && state_->pending.empty() && !state_->writing;
}

bool FileWriter::lost() const {
  const std::lock_guard lock(state_->mutex);
  return state_->failure != 0 || state_->tooSlow;
}

std::string FileWriter::whyNotWhole() const {
  const std::lock_guard lock(state_->mutex);
  // A system error is named ahead of slowness when both are set.
  if (state_->failure != 0) return std::strerror(state_->failure);
  if (state_->tooSlow || state_->writing || !state_->pending.empty())
    return "the file was too slow to take it";
  return {};
}

}  // namespace host
