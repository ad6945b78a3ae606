#include "drivers/bus_faults.h"

#include <algorithm>
#include <cstdlib>

namespace drivers {

bool FaultyBus::present() { return !faults_.driverAbsent && !unplugged_ && inner_.present(); }

bool FaultyBus::admit() {
  const std::uint64_t number = ++requests_;
  if (faults_.abortAtRequest == number) {
    if (beforeCut_) beforeCut_();
    std::_Exit(kAbortStatus);
  }
  if (faults_.unplugAtRequest == number) unplugged_ = true;
  const bool listed = std::find(faults_.failRequests.begin(), faults_.failRequests.end(), number) !=
                      faults_.failRequests.end();
  return !faults_.driverAbsent && !unplugged_ && !faults_.refuseRequests && !listed &&
         !(faults_.failFromRequest && number >= *faults_.failFromRequest);
}

bool FaultyBus::read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) {
  return admit() && inner_.read(address, reg, received);
}

bool FaultyBus::write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) {
  if (!admit() || !inner_.write(address, reg, bytes)) return false;
  // The backend has already taken the bytes; requests_ still holds this write's number.
  const auto& lost = faults_.unacknowledgedRequests;
  return std::find(lost.begin(), lost.end(), requests_) == lost.end();
}

}  // namespace drivers
