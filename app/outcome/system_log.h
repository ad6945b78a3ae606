#pragma once

#include <filesystem>
#include <string>

#include "platform/linux/result.h"

namespace app {

// The system logger's socket, written to as syslog(3) does: one datagram per entry, facility
// user, identity battery-dfi-update with the process id.
class SystemLog {
 public:
  enum class Severity { Error = 3, Info = 6 };

  explicit SystemLog(std::filesystem::path socket) : socket_(std::move(socket)) {}

  // Sent once without waiting; fails with why the logger did not take it.
  host::Result<host::Done> send(Severity severity, const std::string& message) const;

 private:
  std::filesystem::path socket_;
};

}  // namespace app
