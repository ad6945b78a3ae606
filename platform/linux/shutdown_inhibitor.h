#pragma once

#include "platform/linux/result.h"
#include "platform/linux/unique_fd.h"

namespace host {

// A "block" inhibitor for shutdown and sleep from the login manager, held as long as its file
// descriptor is open: neither a shutdown nor an idle policy cuts the power meanwhile.
class ShutdownInhibitor {
 public:
  // Asks the login manager on the system bus; on failure nothing is held.
  static Result<ShutdownInhibitor> take();

 private:
  explicit ShutdownInhibitor(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace host
