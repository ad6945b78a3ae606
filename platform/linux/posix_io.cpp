/*
 * Gives the host whole-buffer reads and writes, atomic file replacement and hexadecimal text.
 * Replacement writes a randomly named temporary file in the same folder and renames it over the
 * target, so a reader finds the old contents or the new, never a part. The naming pattern is
 * shared with isReplacementOf(), and the two must change together.
 */
#include "platform/linux/posix_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/linux/unique_fd.h"

namespace host {

namespace {

constexpr std::size_t kSuffixLength = 6;

std::string randomSuffix() {
  static constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::random_device source;
  std::string suffix;
  for (std::size_t i = 0; i < kSuffixLength; ++i) suffix += kLetters[source() % kLetters.size()];
  return suffix;
}

}  // namespace

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write that takes nothing is reported as EIO, as the loop would otherwise never end.
    if (written <= 0) return written < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

ssize_t readAll(int fd, std::span<char> into) {
  std::size_t total = 0;
  while (total < into.size()) {
    const ssize_t got = ::read(fd, into.data() + total, into.size() - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    // The end of the file gives a short count, not an error; a caller tells it by comparing with
    // the buffer's size.
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(total);
}

int replaceAtomically(int folder, const std::string& name, std::string_view contents, mode_t createMode,
                      std::optional<mode_t> finalMode) {
  std::string temporary;
  UniqueFd file;
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    temporary = "." + name + "." + randomSuffix();
    file.reset(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        createMode));
    // Only a name already taken is worth another try; O_EXCL makes sure that an existing file is
    // never opened.
    if (!file && errno != EEXIST) return errno;
  }
  if (!file) return EEXIST;
  int cause = writeAll(file.get(), contents);
  // Contents and mode are settled before the rename, so the target name never shows unfinished
  // data; the first failing step skips the rest.
  if (cause == 0 && ::fsync(file.get()) != 0) cause = errno;
  if (cause == 0 && finalMode && ::fchmod(file.get(), *finalMode) != 0) cause = errno;
  if (cause == 0 && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) cause = errno;
  if (cause != 0) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return cause;
  }
  // The rename itself must reach the disk too.
  ::fsync(folder);
  return 0;
}

bool isReplacementOf(std::string_view entry, std::string_view name) {
  // For "key" the entry must have 3 + 2 + 6 = 11 characters, as ".key.aB3xY9" does; checking the
  // length first keeps the later indexing in range.
  return entry.size() == name.size() + 2 + kSuffixLength && entry.starts_with(".") &&
         entry.substr(1, name.size()) == name && entry[name.size() + 1] == '.';
}

std::string hexWord(unsigned value) {
  char text[8];
  // The mask keeps the text to six characters and its terminator: 0x12345 gives "0x2345".
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
  return text;
}

std::string hexByte(unsigned value) {
  char text[8];
  // Two digits are the least, not the most: 0x1ff gives "0x1ff".
  std::snprintf(text, sizeof text, "0x%02x", value & 0xFFFFu);
  return text;
}

std::string hexBytes(std::span<const unsigned char> bytes) {
  std::string text;
  char digits[3];
  for (const unsigned char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

}  // namespace host
