/*
 * Binds a non-blocking datagram socket to a path and, on request, drains what has arrived there.
 */
#include "tests/support/log_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace test {

LogSocket::LogSocket(std::filesystem::path path)
    : path_(std::move(path)), fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path of exactly the array's size is refused too, as strcpy also writes the terminating null.
  if (!fd_ || path_.string().size() >= sizeof address.sun_path) throw std::runtime_error("no log socket");
  std::strcpy(address.sun_path, path_.c_str());
  if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot bind " + path_.string());
}

// Closing a socket does not remove its name from the file system.
LogSocket::~LogSocket() { ::unlink(path_.c_str()); }

std::vector<std::string> LogSocket::entries() {
  std::vector<std::string> result;
  std::array<char, 8192> buffer{};
  for (;;) {
    const ssize_t got = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
    // Once the queue is empty the non-blocking recv fails, which ends the loop; an empty datagram
    // gives 0 and is kept as an empty entry.
    if (got < 0) break;
    result.emplace_back(buffer.data(), static_cast<std::size_t>(got));
  }
  return result;
}

}  // namespace test
