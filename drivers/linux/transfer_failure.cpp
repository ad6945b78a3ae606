/*
 * Turns an errno into one line for the operator. A missing adapter node is decided first and
 * overrides the errno's usual meaning; otherwise the errno is looked up in a small table, and one
 * that is not there still gets its name and the system's text.
 */
#include "drivers/linux/transfer_failure.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

namespace drivers {

namespace {

struct Meaning {
  int error;
  std::string_view meaning;
};

// Some drivers report a missing acknowledgement as a timeout, and some (i2c-stub) an address with
// no device as ENODEV, so those name both causes; a node that is gone settles it.
constexpr Meaning kMeanings[] = {
    {EOPNOTSUPP, "the adapter cannot do this transfer (its driver refuses the transfer's shape)"},
    {EINVAL, "the adapter cannot do this transfer (its driver refuses the transfer's length or shape)"},
    {ENXIO, "the gauge did not answer (no acknowledgement at its address)"},
    {EREMOTEIO, "the gauge did not answer (no acknowledgement at its address)"},
    {ETIMEDOUT, "the bus is stuck or the gauge did not answer in time (the adapter timed out)"},
    {ENODEV, "no device answers at the gauge's address, or the adapter was unplugged"},
    {ESHUTDOWN, "the adapter was unplugged or is suspended"},
};

}  // namespace

// strerrorname_np, a glibc extension, returns null for a number it does not know; that gives text
// such as "errno 9999".
std::string errnoName(int error) {
  const char* name = strerrorname_np(error);
  return name ? name : "errno " + std::to_string(error);
}

std::string transferFailureText(const std::string& adapter, int error, bool adapterGone) {
  const std::string reason = std::generic_category().message(error);
  // Error 0 means no transfer failed, so the system's text for it is left out.
  if (adapterGone && error == 0) return adapter + ": the adapter was unplugged (" + adapter + " is gone)";
  if (adapterGone)
    return adapter + ": the adapter was unplugged (a transfer failed: " + reason + ", and " + adapter +
           " is gone)";
  // ENXIO, for one, adds that the gauge did not answer.
  for (const Meaning& known : kMeanings) {
    if (known.error == error)
      return adapter + ": a transfer failed with " + errnoName(error) + " (" + reason +
             "): " + std::string(known.meaning);
  }
  return adapter + ": a transfer failed with " + errnoName(error) + " (" + reason + ")";
}

}  // namespace drivers
