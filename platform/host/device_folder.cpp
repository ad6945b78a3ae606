/*
 * Works on the entries of one open folder through calls relative to its descriptor. Only entry()
 * ignores case; the other methods take a name as spelled, so a caller resolves it there first.
 * Failures come back as an empty descriptor, nullopt or false, while entry() falls back to the
 * name it was given.
 */
#include "platform/host/device_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace host {

namespace {

std::string foldedAscii(std::string name) {
  // Only A to Z are folded, so the bytes of multi-byte UTF-8 characters pass unchanged.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return name;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::string DeviceFolder::entry(const std::string& name) const {
  struct stat status {};
  // An exact match wins without a listing, even if it is a dangling link.
  if (::fstatat(fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return name;
  // The listing needs a handle of its own: closedir closes the one it is given.
  const int listing = ::openat(fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return name;
  // On success the DIR owns the descriptor; on failure it does not, hence the explicit close
  // below.
  const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listing));
  if (!dir) {
    ::close(listing);
    return name;
  }
  const std::string wanted = foldedAscii(name);
  while (const dirent* found = ::readdir(dir.get())) {
    // Directory order decides between entries that differ only in case.
    if (foldedAscii(found->d_name) == wanted) return found->d_name;
  }
  return name;
}

UniqueFd DeviceFolder::openRegular(const std::string& name, bool writable) const {
  UniqueFd file(
      ::openat(fd(), name.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  // The check is made on the opened descriptor, not the name, so it describes the very file that
  // is returned.
  if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return UniqueFd();
  // Reads of a regular file never block anyway; the flag only kept the open from waiting.
  ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
  return file;
}

UniqueFd DeviceFolder::createNew(const std::string& name, mode_t mode) const {
  // O_CREAT with O_EXCL makes the existence check and the creation one step; the umask still
  // narrows the mode.
  return UniqueFd(
      ::openat(fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
}

bool DeviceFolder::remove(const std::string& name) const {
  const auto status = look(name);
  if (!status || S_ISDIR(status->st_mode)) return false;
  return ::unlinkat(fd(), name.c_str(), 0) == 0;
}

std::optional<struct stat> DeviceFolder::look(const std::string& name) const {
  struct stat status {};
  if (::fstatat(fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return status;
}

std::optional<DeviceFolder> DeviceFolder::subfolder(const std::string& name) const {
  // O_NOFOLLOW makes the open fail on a link, even one that points to a folder.
  UniqueFd folder(::openat(fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return std::nullopt;
  return DeviceFolder(std::move(folder));
}

bool DeviceFolder::sync() const { return ::fsync(fd()) == 0; }

}  // namespace host
