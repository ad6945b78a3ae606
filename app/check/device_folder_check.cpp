#include "app/check/device_folder_check.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "app/device_paths.h"

namespace app {

namespace {

// What a run adds to the file system: a journal record of about 1.1 KiB (made under a temporary
// name, then renamed), a marker with nothing in it, and one block for the journal folder when it
// is made, or for a folder's growth.
constexpr unsigned long long kRecordBytesAtMost = 2048;
constexpr unsigned long long kSpareBlocks = 1;
constexpr unsigned long long kFilesNeeded = 3;

// Files can be made, renamed and removed in the folder by this process's user.
bool writable(int folderFd, int& cause) {
  if (::faccessat(folderFd, ".", W_OK | X_OK, AT_EACCESS) == 0) return true;
  cause = errno;
  return false;
}

std::string roomProblem(int folderFd, const std::string& path) {
  struct statvfs room {};
  if (::fstatvfs(folderFd, &room) != 0)
    return path + ": its free space cannot be read: " + std::strerror(errno);
  // Root may also take the blocks and inodes kept back for it.
  const bool root = ::geteuid() == 0;
  const unsigned long long blocks = root ? room.f_bfree : room.f_bavail;
  const unsigned long long files = root ? room.f_ffree : room.f_favail;
  const unsigned long long block = room.f_frsize != 0 ? room.f_frsize : room.f_bsize;
  const unsigned long long blocksNeeded = (kRecordBytesAtMost + block - 1) / block + kSpareBlocks;
  // A file system that counts no inodes (f_files 0) has no such limit.
  if (blocks >= blocksNeeded && (room.f_files == 0 || files >= kFilesNeeded)) return {};
  return "the file system of " + path + " has no room for the journal and the markers (" +
         std::to_string(blocks * block / 1024) + " KiB and " + std::to_string(files) + " files free)";
}

// The old markers a run removes before anything else: what stands at either name must be a file
// that can go. A folder cannot, nor a file marked immutable or append-only.
void markerProblems(const host::DeviceFolder& folder, const std::string& path,
                    std::vector<std::string>& problems) {
  for (const LPCWSTR marker : {DFI_MARKER_OK, DFI_MARKER_NG}) {
    const std::string entry = folder.entry(entryName(marker));
    const auto seen = folder.look(entry);
    if (!seen) continue;
    const std::string where = path + "/" + entry;
    if (S_ISDIR(seen->st_mode)) {
      problems.push_back("the old marker " + where + " is a folder and cannot be removed");
      continue;
    }
    if (!S_ISREG(seen->st_mode)) continue;
    const int fd = ::openat(folder.fd(), entry.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    int flags = 0;
    const bool read = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    if (read && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0)
      problems.push_back("the old marker " + where +
                         " is marked immutable or append-only and cannot be removed");
  }
}

}  // namespace

std::optional<std::string> journalFolderProblem(host::DeviceRoot& root) {
  const host::DeviceFolder* folder = root.openFolder(kDeviceFolder);
  if (folder == nullptr) return std::nullopt;
  const std::string entry = folder->entry(entryName(DFI_JOURNAL_FOLDER));
  const std::string journalPath = root.hostPath(kDeviceFolder).string() + "/" + entry;
  const auto seen = folder->look(entry);
  if (!seen) return std::nullopt;
  const auto mode = seen->st_mode;
  if (!S_ISDIR(mode)) {
    const char* kind = S_ISLNK(mode)    ? "a link"
                       : S_ISREG(mode)  ? "a file"
                       : S_ISFIFO(mode) ? "a FIFO"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "a device";
    return "the journal folder " + journalPath + " is not a folder but " + kind;
  }
  if (!folder->subfolder(entry))
    return "the journal folder " + journalPath + " cannot be opened: " + std::strerror(errno);
  return std::nullopt;
}

std::vector<std::string> deviceFolderProblems(host::DeviceRoot& root, bool recordNeeded) {
  std::vector<std::string> problems;
  const host::DeviceFolder* folder = root.openFolder(kDeviceFolder);
  if (folder == nullptr) return problems;
  const std::string path = root.hostPath(kDeviceFolder).string();
  int cause = 0;
  const bool folderWritable = writable(folder->fd(), cause);
  if (!folderWritable)
    problems.push_back("the device folder " + path +
                       " is not writable for the markers: " + std::strerror(cause));
  markerProblems(*folder, path, problems);
  if (!recordNeeded) return problems;

  const std::string entry = folder->entry(entryName(DFI_JOURNAL_FOLDER));
  const std::string journalPath = path + "/" + entry;
  int roomAt = folder->fd();
  std::optional<host::DeviceFolder> journal;
  if (const auto seen = folder->look(entry); !seen) {
    if (!folderWritable)
      problems.push_back("the journal folder " + journalPath + " is missing and cannot be made");
  } else if (const auto problem = journalFolderProblem(root)) {
    problems.push_back(*problem);
  } else if (!(journal = folder->subfolder(entry))) {
    // Gone since it was looked at.
    problems.push_back("the journal folder " + journalPath + " cannot be opened: " + std::strerror(errno));
  } else if (!writable(journal->fd(), cause)) {
    problems.push_back("the journal folder " + journalPath + " is not writable: " + std::strerror(cause));
  } else {
    roomAt = journal->fd();
  }
  if (std::string problem = roomProblem(roomAt, path); !problem.empty())
    problems.push_back(std::move(problem));
  return problems;
}

}  // namespace app
