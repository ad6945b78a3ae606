#include "drivers/sim/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/unique_fd.h"

namespace drivers::sim {

namespace {

bool failed(std::string& error, const std::filesystem::path& file, std::string_view step) {
  error = file.string() + ": cannot " + std::string(step) + ": " + std::strerror(errno);
  return false;
}

bool writeAll(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string temporaryPrefix(const std::filesystem::path& file) {
  return "." + file.filename().string() + ".";
}

}  // namespace

bool replaceFileAtomically(const std::filesystem::path& file, std::string_view contents, std::string& error) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  // mkstemp makes it 0600: it holds the gauge's key, even when a kill leaves it behind.
  std::string temporary = (folder / (temporaryPrefix(file) + "XXXXXX")).string();
  host::UniqueFd fd(::mkstemp(temporary.data()));
  if (!fd) return failed(error, file, "create a temporary file beside it");

  struct stat existing {};
  const bool keepMode = ::stat(file.c_str(), &existing) == 0;
  bool written = writeAll(fd.get(), contents) && ::fsync(fd.get()) == 0;
  int cause = errno;
  if (written && ::rename(temporary.c_str(), file.c_str()) != 0) {
    written = false;
    cause = errno;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    errno = cause;
    return failed(error, file, "be written");
  }
  // Only the file in place takes the old file's permissions.
  if (keepMode) ::fchmod(fd.get(), existing.st_mode & 07777);
  fd.reset();
  // The rename itself must reach the disk too.
  host::UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
  if (directory) ::fsync(directory.get());
  return true;
}

void removeLeftTemporaries(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  const std::string prefix = temporaryPrefix(file);
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix) && entry.is_regular_file(code) &&
        !entry.is_symlink(code))
      std::filesystem::remove(entry.path(), code);
  }
}

}  // namespace drivers::sim
