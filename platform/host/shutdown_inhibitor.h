#pragma once

#include <string>

#include "platform/host/unique_fd.h"

namespace host {

// A "block" inhibitor for shutdown and sleep from the login manager, held as long as its file
// descriptor is open: neither a shutdown nor an idle policy cuts the power meanwhile.
class ShutdownInhibitor {
 public:
  // Asks the login manager on the system bus; on failure `error` says why and nothing is held.
  static ShutdownInhibitor take(std::string& error);

  bool held() const { return static_cast<bool>(fd_); }

 private:
  explicit ShutdownInhibitor(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace host
