#pragma once

#include <string>

namespace drivers {

// What a transfer's errno from an adapter's driver means to the operator: the adapter cannot do
// this transfer, the gauge did not answer, the bus is stuck, the adapter was unplugged. One line,
// naming the adapter and the errno. An adapter whose node is gone was unplugged, whatever the errno
// (0 where it was found gone with no transfer failing).
std::string transferFailureText(const std::string& adapter, int error, bool adapterGone);

// The errno's symbolic name ("ETIMEDOUT"), as a user looks it up.
std::string errnoName(int error);

}  // namespace drivers
