#include "app/outcome/system_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/linux/unique_fd.h"

namespace app {

namespace {

// The priority is the facility times 8 plus the severity, so an error is headed <11> and an
// information entry <14>.
constexpr int kFacilityUser = 1;

// "<PRI>Mmm dd hh:mm:ss battery-dfi-update[PID]: ", as syslog(3) heads an entry.
std::string header(SystemLog::Severity severity) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  return "<" + std::to_string(kFacilityUser * 8 + static_cast<int>(severity)) + ">" + stamp +
         " battery-dfi-update[" + std::to_string(::getpid()) + "]: ";
}

}  // namespace

host::Result<host::Done> SystemLog::send(Severity severity, const std::string& message) const {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket_.string();
  if (path.empty() || path.size() >= sizeof address.sun_path)
    return host::Failure{path + ": not a usable socket path"};
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  host::UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd) return host::Failure{std::strerror(errno)};
  const std::string entry = header(severity) + message;
  // Once and never waiting: a logger whose queue is full must not hold a gauge's run.
  if (::sendto(fd.get(), entry.data(), entry.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
               reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)
    return host::Failure{path + ": " +
                         (errno == EAGAIN ? std::string("its queue is full") : std::strerror(errno))};
  return host::Done{};
}

}  // namespace app
