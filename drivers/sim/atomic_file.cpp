#include "drivers/sim/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/linux/posix_io.h"
#include "platform/linux/unique_fd.h"

namespace drivers::sim {

namespace {

std::filesystem::path folderOf(const std::filesystem::path& file) {
  // A bare file name has no parent path, so it means the current folder.
  return file.has_parent_path() ? file.parent_path() : ".";
}

}  // namespace

host::Result<host::Done> replaceFileAtomically(const std::filesystem::path& file, std::string_view contents) {
  const host::UniqueFd folder(::open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int cause = folder ? 0 : errno;
  if (cause == 0) {
    // Made 0600, for it holds the gauge's key; the file in place keeps an existing file's permissions.
    struct stat existing {};
    std::optional<mode_t> keep;
    if (::stat(file.c_str(), &existing) == 0) keep = existing.st_mode & 07777;
    cause = host::replaceAtomically(folder.get(), file.filename().string(), contents, 0600, keep);
  }
  if (cause == 0) return host::Done{};
  return host::Failure{file.string() + ": cannot be written: " + std::strerror(cause)};
}

void removeLeftTemporaries(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(folderOf(file), code)) {
    // is_regular_file follows links, so links are ruled out separately.
    if (host::isReplacementOf(entry.path().filename().string(), name) && entry.is_regular_file(code) &&
        !entry.is_symlink(code))
      std::filesystem::remove(entry.path(), code);
  }
}

}  // namespace drivers::sim
