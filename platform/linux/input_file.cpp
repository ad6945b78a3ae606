#include "platform/linux/input_file.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/posix_io.h"
#include "platform/linux/unique_fd.h"

namespace host {

namespace {

InputFailure fail(InputFailure::Kind kind, int cause = 0) { return InputFailure{kind, cause}; }

}  // namespace

Result<InputFile, InputFailure> readInputFile(const std::filesystem::path& path) {
  using Kind = InputFailure::Kind;
  constexpr std::size_t limit = kInputFileLimit;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return fail(errno == ENOENT ? Kind::Missing : Kind::Unreadable, errno);
  InputFile file;
  if (::fstat(fd.get(), &file.status) != 0) return fail(Kind::Unreadable, errno);
  if (!S_ISREG(file.status.st_mode)) return fail(Kind::NotRegular);
  if (static_cast<std::size_t>(file.status.st_size) > limit) return fail(Kind::TooLarge);
  // One buffer of the file's own size and a byte more, to see it grow while it is read; a buffer is
  // wiped before it is given back, so a key leaves no copy in freed memory. A file that grows past
  // the limit while it is read is refused.
  std::size_t room = static_cast<std::size_t>(file.status.st_size) + 1;
  std::size_t total = 0;
  for (;;) {
    file.text.assign(room, '\0');
    const ssize_t got = ::lseek(fd.get(), 0, SEEK_SET) == 0 ? readAll(fd.get(), file.text) : -1;
    if (got < 0) {
      const int cause = errno;
      wipe(file.text);
      return fail(Kind::Unreadable, cause);
    }
    total = static_cast<std::size_t>(got);
    if (total < room) break;
    wipe(file.text);
    if (room > limit) return fail(Kind::TooLarge);
    room = limit + 1;
  }
  file.text.resize(total);
  return file;
}

std::string InputFailure::describe() const {
  switch (kind) {
    case Kind::Missing:
      return "no such file";
    case Kind::NotRegular:
      return "not a regular file";
    case Kind::TooLarge:
      return "larger than " + std::to_string(kInputFileLimit >> 20) + " MiB";
    case Kind::Unreadable:
      break;
  }
  return std::string("cannot be read: ") + std::strerror(cause);
}

void wipe(std::string& text) {
  ::explicit_bzero(text.data(), text.size());
  text.clear();
}

}  // namespace host
