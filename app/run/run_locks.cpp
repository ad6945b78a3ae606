#include "app/run/run_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/device_paths.h"
#include "platform/host/device_root.h"

namespace app {

namespace {

// The process holding a lock on the file behind `fd`, from the kernel's table of locks.
std::optional<long> lockHolder(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%lu", ::major(status.st_dev), ::minor(status.st_dev),
                static_cast<unsigned long>(status.st_ino));
  std::ifstream table("/proc/locks");
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string number, kind, advice, mode, file;
    long pid = 0;
    // Waiting requests are shown as "-> FLOCK ..."; only holders count.
    if (!(fields >> number >> kind >> advice >> mode >> pid >> file) || kind != "FLOCK") continue;
    if (file == wanted && pid > 0) return pid;
  }
  return std::nullopt;
}

// Locks `fd`, or says why not: who holds it, where that can be known.
host::Result<host::Done> lock(host::UniqueFd fd, const std::string& what, std::vector<host::UniqueFd>& held) {
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
    held.push_back(std::move(fd));
    return host::Done{};
  }
  if (errno != EWOULDBLOCK) return host::Failure{what + ": cannot be locked: " + std::strerror(errno)};
  const auto holder = lockHolder(fd.get());
  return host::Failure{what + " is in use by " +
                       (holder ? "process " + std::to_string(*holder) : "another process")};
}

// The emulated gauge's lock file, made when missing. A refused start takes back one it made while
// it still holds it, so a lock taken on a file no longer at its path is taken again on the new one.
host::Result<host::Done> lockSimGauge(const Options& options, std::vector<host::UniqueFd>& held,
                                      MadeOnStart& made) {
  const auto file = simLockFile(options.simState);
  std::error_code code;
  if (file.has_parent_path() && !made.makeFolders(file.parent_path(), code))
    return host::Failure{file.parent_path().string() +
                         ": cannot create the folder for the emulated gauge's state: " + code.message()};
  const std::string what = "the emulated gauge " + options.simState.string();
  for (;;) {
    bool makes = true;
    host::UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd && errno == EEXIST) {
      makes = false;
      fd = host::UniqueFd(::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    }
    if (!fd && errno == ENOENT) continue;
    if (!fd)
      return host::Failure{file.string() +
                           ": cannot create the emulated gauge's lock file: " + std::strerror(errno)};
    const int locked = fd.get();
    if (auto taken = lock(std::move(fd), what, held); !taken) return taken;
    struct stat opened {
    }, named{};
    if (::fstat(locked, &opened) == 0 && ::stat(file.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
        opened.st_dev == named.st_dev) {
      if (makes) made.madeFile(file);
      return host::Done{};
    }
    held.pop_back();
  }
}

host::Result<host::Done> lockBus(const Options& options, std::vector<host::UniqueFd>& held,
                                 MadeOnStart& made) {
  if (options.simulated()) return lockSimGauge(options, held, made);
  // An adapter that cannot be opened is said when the bus is set up; there is nothing to share then.
  host::UniqueFd node(::open(options.bus.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!node) return host::Done{};
  return lock(std::move(node), "the I2C adapter " + options.bus, held);
}

host::Result<host::Done> lockDeviceFolder(const Options& options, std::vector<host::UniqueFd>& held) {
  host::DeviceRoot root(options.root);
  const host::DeviceFolder* folder = root.openFolder(kDeviceFolder);
  // No folder yet: the run finds no image and writes nothing there.
  if (folder == nullptr) return host::Done{};
  // A lock belongs to the open folder, which the duplicate shares.
  const std::string name = "the device folder " + root.hostPath(kDeviceFolder).string();
  host::UniqueFd fd(::fcntl(folder->fd(), F_DUPFD_CLOEXEC, 0));
  if (!fd) return host::Failure{name + ": cannot be locked: " + std::strerror(errno)};
  return lock(std::move(fd), name, held);
}

}  // namespace

std::filesystem::path simLockFile(const std::filesystem::path& stateFile) {
  // Beside the file itself, so that every name for it (a link, "a/../b") finds the same lock.
  std::error_code failed;
  auto file = std::filesystem::weakly_canonical(stateFile, failed);
  if (failed) file = stateFile;
  file += kSimLockSuffix;
  return file;
}

Result<RunLocks> RunLocks::take(const Options& options, MadeOnStart& made) {
  RunLocks locks;
  if (auto taken = lockBus(options, locks.held_, made); !taken) return refusal(Refusal::InUse, taken.error());
  if (auto taken = lockDeviceFolder(options, locks.held_); !taken)
    return refusal(Refusal::InUse, taken.error());
  return locks;
}

}  // namespace app
