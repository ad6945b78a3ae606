#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/unique_fd.h"

namespace test {

// A datagram socket standing in for the system logger's /dev/log.
class LogSocket {
 public:
  explicit LogSocket(std::filesystem::path path);
  LogSocket(const LogSocket&) = delete;
  LogSocket& operator=(const LogSocket&) = delete;
  ~LogSocket();

  const std::filesystem::path& path() const { return path_; }
  // The entries received since the last call, whole, in order.
  std::vector<std::string> entries();

 private:
  std::filesystem::path path_;
  host::UniqueFd fd_;
};

}  // namespace test
