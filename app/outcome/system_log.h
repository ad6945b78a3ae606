#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace app {

// The system logger's socket, written to as syslog(3) does: one datagram per entry, facility
// user, identity battery-dfi-update with the process id.
class SystemLog {
 public:
  enum class Severity { Error = 3, Info = 6 };

  explicit SystemLog(std::filesystem::path socket) : socket_(std::move(socket)) {}

  // Sent once without waiting; says why when the logger did not take it.
  std::optional<std::string> send(Severity severity, const std::string& message) const;

 private:
  std::filesystem::path socket_;
};

}  // namespace app
