/*
 * Passes a run's text to its descriptors so that a slow reader does not hold the run up. A stream
 * buffer gathers characters into lines and hands them to an output, which writes what the
 * descriptor takes and keeps the rest for the next write or the final drain; a descriptor on a
 * disk is served by a FileWriter instead. Without a FileWriter, a fault or an overfull backlog
 * drops what is kept and all later text. Drains share one deadline, which lasts until it is
 * forgotten.
 */
#include "platform/linux/unstalled_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

// Descriptors whose reader can stop taking what is written.
bool readerCanStall(const struct stat& status) { return S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode); }

}  // namespace

void NonBlockingFd::judge(const struct stat& status) {
  socket_ = S_ISSOCK(status.st_mode);
  onDisk_ = S_ISREG(status.st_mode) || S_ISBLK(status.st_mode);
}

NonBlockingFd NonBlockingFd::owned(UniqueFd fd) {
  NonBlockingFd result;
  struct stat status {};
  if (fd && ::fstat(fd.get(), &status) == 0) {
    result.judge(status);
    if (readerCanStall(status)) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
  }
  result.own_ = std::move(fd);
  return result;
}

NonBlockingFd NonBlockingFd::inherited(int fd) {
  NonBlockingFd result;
  result.borrowed_ = fd;
  struct stat status {};
  if (::fstat(fd, &status) != 0) return result;
  result.judge(status);
  if (!readerCanStall(status)) return result;
  // The same pipe or terminal through a description of this process's own.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // With O_NONBLOCK, a FIFO that has no reader fails to open at once instead of waiting for one;
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  UniqueFd reopened(::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat again {};
  // Only a matching device and inode prove that the path led to the same object; otherwise own_
  // stays empty and fd() falls back to the borrowed descriptor.
  if (reopened && ::fstat(reopened.get(), &again) == 0 && again.st_dev == status.st_dev &&
      again.st_ino == status.st_ino)
    result.own_ = std::move(reopened);
  return result;
}

long NonBlockingFd::write(std::string_view bytes) const {
  for (;;) {
    const ssize_t written = socket_ ? ::send(fd(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                                    : ::write(fd(), bytes.data(), bytes.size());
    if (written >= 0) return written;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

bool NonBlockingFd::waitWritable(std::chrono::milliseconds limit) const {
  pollfd wanted{fd(), POLLOUT, 0};
  const int ready = ::poll(&wanted, 1, static_cast<int>(std::max<long long>(0, limit.count())));
  // An error or hang-up also counts as ready, so the caller's next write meets the fault and
  // reports it.
  return ready > 0;
}

UnstalledOutput::UnstalledOutput(NonBlockingFd fd) : fd_(std::move(fd)) {
  // The writer gets only the number; fd_ keeps ownership and, declared before file_, is closed
  // after the writer is destroyed.
  if (fd_.onDisk()) file_ = std::make_unique<FileWriter>(fd_.fd());
}

bool UnstalledOutput::whole() const {
  if (file_) return file_->whole();
  // An empty backlog alone proves nothing, since a fault or a stall clears it too.
  return !lost() && pending_.empty();
}

bool UnstalledOutput::lost() const {
  if (file_) return file_->lost();
  return failure_ != 0 || stalled_;
}

bool UnstalledOutput::flushPending() {
  while (!pending_.empty()) {
    const long written = fd_.write(pending_);
    if (written < 0) {
      failure_ = errno;
      pending_.clear();
      return false;
    }
    if (written == 0) return false;
    pending_.erase(0, static_cast<std::size_t>(written));
  }
  return true;
}

void UnstalledOutput::write(std::string_view text) {
  if (file_) {
    file_->write(text, kBound);
    return;
  }
  if (failure_ != 0 || stalled_ || text.empty()) return;
  // Older text goes first: new text is written directly only once the backlog is empty, otherwise
  // it joins the end.
  if (flushPending()) {
    const long written = fd_.write(text);
    if (written < 0) {
      failure_ = errno;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  if (failure_ != 0) return;
  pending_ += text;
  // Exactly 262144 kept bytes still pass; one more gives the output up.
  if (pending_.size() > kBound) {
    // Its reader has stopped: nothing more goes out, and the run does not wait for it.
    stalled_ = true;
    pending_.clear();
  }
}

bool UnstalledOutput::drain() {
  const auto grace = endOfRunGrace();
  if (file_) return file_->drain(grace);
  while (!pending_.empty() && failure_ == 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(grace - std::chrono::steady_clock::now());
    // The cast drops fractions, so less than a millisecond left counts as none.
    if (left.count() <= 0) {
      stalled_ = true;
      pending_.clear();
      break;
    }
    if (fd_.waitWritable(left)) flushPending();
  }
  return whole();
}

std::string UnstalledOutput::whyNotWhole() const {
  if (file_) return file_->whyNotWhole();
  if (failure_ != 0) return std::strerror(failure_);
  if (stalled_ || !pending_.empty()) return "its reader stopped taking it";
  return {};
}

namespace {

std::optional<std::chrono::steady_clock::time_point> g_grace;

}  // namespace

// The first caller fixes the deadline for all: if one drain uses 500 ms, the next has about 300 ms
// left.
std::chrono::steady_clock::time_point endOfRunGrace() {
  // Less than a second, so that a run a held signal ends is over within one of the ROM-mode exit.
  if (!g_grace) g_grace = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
  return *g_grace;
}

void forgetEndOfRunGrace() { g_grace.reset(); }

void UnstalledStreambuf::passLines() {
  // With "ab\ncd" gathered, "ab\n" goes out and "cd" waits for its newline or a flush.
  const auto end = line_.rfind('\n');
  if (end == std::string::npos) return;
  output_.write(std::string_view(line_).substr(0, end + 1));
  line_.erase(0, end + 1);
}

// No put area is ever set, so each single character put into the stream arrives here.
UnstalledStreambuf::int_type UnstalledStreambuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  line_ += traits_type::to_char_type(c);
  if (traits_type::to_char_type(c) == '\n') passLines();
  return output_.lost() ? traits_type::eof() : c;
}

std::streamsize UnstalledStreambuf::xsputn(const char* text, std::streamsize size) {
  line_.append(text, static_cast<std::size_t>(size));
  passLines();
  return output_.lost() ? 0 : size;
}

int UnstalledStreambuf::sync() {
  // Hands over an unfinished line, but does not wait for the output's backlog.
  if (!line_.empty()) output_.write(line_);
  line_.clear();
  return output_.lost() ? -1 : 0;
}

}  // namespace host
