// Preloaded into the tool: each write to one file waits, as on a card that stalls or a share that
// hangs. The file is BDU_SLOW_FILE (told by its identity, so any name for it counts), the wait
// BDU_SLOW_SECONDS a write.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

using Write = ssize_t (*)(int, const void*, size_t);

bool slowFile(int fd) {
  const char* path = std::getenv("BDU_SLOW_FILE");
  struct stat slow {};
  struct stat written {};
  return path != nullptr && ::stat(path, &slow) == 0 && ::fstat(fd, &written) == 0 &&
         slow.st_dev == written.st_dev && slow.st_ino == written.st_ino;
}

void waitForTheDisk() {
  const char* seconds = std::getenv("BDU_SLOW_SECONDS");
  const double wait = seconds == nullptr ? 1.0 : std::strtod(seconds, nullptr);
  const auto whole = static_cast<time_t>(wait);
  timespec left{whole, static_cast<long>((wait - static_cast<double>(whole)) * 1e9)};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  static const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
  if (slowFile(fd)) waitForTheDisk();
  return real(fd, bytes, size);
}
