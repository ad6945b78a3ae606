#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

#include "platform/linux/file_writer.h"
#include "platform/linux/unique_fd.h"

namespace host {

// A descriptor written without ever waiting for its reader: a pipe, a FIFO or a terminal through a
// description of its own that does not block (a shared one's flags are never changed, so the shell
// and the terminal keep theirs), a socket with MSG_DONTWAIT, a regular file as it is (its disk may
// still make a write wait: onDisk()).
class NonBlockingFd {
 public:
  // Takes `fd`, which this process opened itself.
  static NonBlockingFd owned(UniqueFd fd);
  // Borrows a descriptor this process was started with (standard output or error).
  static NonBlockingFd inherited(int fd);

  // Bytes written: all, some, or 0 while the reader takes nothing; -1 with errno on a fault.
  long write(std::string_view bytes) const;
  // Waits until the reader takes more or `limit` passes; false when it took nothing in time.
  bool waitWritable(std::chrono::milliseconds limit) const;
  int fd() const { return own_ ? own_.get() : borrowed_; }
  bool socket() const { return socket_; }
  // A regular file or a block device: no reader to wait for, but a write waits for the disk.
  bool onDisk() const { return onDisk_; }

 private:
  void judge(const struct stat& status);

  UniqueFd own_;
  int borrowed_ = -1;
  bool socket_ = false;
  bool onDisk_ = false;
};

// An output the run writes as it goes (the trace, the bus log, standard output and error): each
// write is passed on at once when the reader takes it, else kept, up to a bound; past the bound
// the output is given up as stalled, and the run goes on at its own pace. A file on a disk is
// written by a thread of its own under the same bound, so that a slow disk never holds the run.
// The first fault is kept so that it can be said once.
class UnstalledOutput {
 public:
  static constexpr std::size_t kBound = 256 * 1024;

  explicit UnstalledOutput(NonBlockingFd fd);

  void write(std::string_view text);
  // Waits until all that was kept is written, or the end of the run's grace (endOfRunGrace());
  // false when the output is not whole.
  bool drain();
  bool whole() const;
  // Whether some of it is gone for good: a fault, or a reader or a disk that stopped.
  bool lost() const;
  // Why it is not whole: "its reader stopped taking it", "the file was too slow to take it", or
  // the fault; empty when it is.
  std::string whyNotWhole() const;
  const NonBlockingFd& descriptor() const { return fd_; }

 private:
  bool flushPending();

  NonBlockingFd fd_;
  std::unique_ptr<FileWriter> file_;
  std::string pending_;
  int failure_ = 0;
  bool stalled_ = false;
};

// The time the outputs get, all together, to drain once the run is over: counted from the first
// call, under a second.
std::chrono::steady_clock::time_point endOfRunGrace();
// A new run's grace starts from its own end.
void forgetEndOfRunGrace();

// A stream over an output, written in whole lines: a line goes out when it ends, what is left of
// one when the stream is flushed. A write it cannot pass on marks the stream bad.
class UnstalledStreambuf final : public std::streambuf {
 public:
  explicit UnstalledStreambuf(UnstalledOutput& output) : output_(output) {}
  UnstalledOutput& output() { return output_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize size) override;
  int sync() override;

 private:
  void passLines();

  UnstalledOutput& output_;
  std::string line_;
};

}  // namespace host
