#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/host_error.h"

namespace app {

// Where the tool finds the adapters: their nodes (normally /dev) and the kernel's folder that
// names each one (normally /sys/class/i2c-dev, whose i2c-N/name holds the adapter's name).
struct AdapterFolders {
  std::filesystem::path devices = "/dev";
  std::filesystem::path names = "/sys/class/i2c-dev";
};

// The i2c-dev adapters in `devices` (normally /dev), i2c-0 before i2c-10.
std::vector<std::filesystem::path> adaptersPresent(const std::filesystem::path& devices);

// "adapters present: /dev/i2c-0 (NAME, plain I2C, serial S, port P), /dev/i2c-1 (NAME, SMBus only)",
// or how to make them appear when there are none. What an adapter speaks is said where it can be
// asked; its serial number and port where its bus gives them.
std::string adaptersPresentText(const AdapterFolders& folders);

// The node `bus` means when it is a number ("1") or a node's name ("i2c-1"), as i2c-tools take
// them: DEVICES/i2c-1, there or not; none for anything else.
std::optional<std::filesystem::path> adapterNumbered(const std::string& bus, const AdapterFolders& folders);

// What identifies an adapter across replugs, found through sysfs from the I2C adapter up to the
// device behind it: a HID bridge's HID_UNIQ (the USB serial number) and HID_PHYS (the USB port it
// is plugged into); for another USB adapter, its USB device's serial number and port ("1-2.3").
// Empty where the adapter's bus gives none.
struct AdapterIdentity {
  std::string serial;
  std::string port;
};
AdapterIdentity identityOf(const std::filesystem::path& node, const AdapterFolders& folders);

// The adapters present, one a line: "/dev/i2c-0\tNAME\tplain I2C\tSERIAL\tPORT", "-" for a field
// not known.
std::string adapterListing(const AdapterFolders& folders);

// The one adapter `bus` names, as i2c-tools take one, or by what survives a replug:
// "serial:SERIAL" or "port:PORT" as identityOf finds them; else the adapter's name exactly as
// /sys/class/i2c-dev/i2c-N/name holds it. A name that holds a plug-order number (the CP2112's
// "... on hidrawN") is matched without it, so it stays true across replugs, but only while one
// adapter fits. None or several is refused, saying which are present.
Result<std::filesystem::path> adapterNamed(const std::string& bus, const AdapterFolders& folders);

// For an adapter the user may not open: the group that owns it and how to join that group.
std::string joinGroupHint(const std::filesystem::path& adapter);

}  // namespace app
