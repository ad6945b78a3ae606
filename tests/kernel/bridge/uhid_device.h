#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A USB HID device made through /dev/uhid: the kernel binds to it the driver that claims its
// vendor and product ids, as it would to the chip on a real USB port.
class UhidDevice {
 public:
  struct Identity {
    std::string name;
    std::uint32_t vendor;
    std::uint32_t product;
    std::vector<std::uint8_t> reportDescriptor;
    // What the USB HID transport fills from the USB device: its serial number and its port.
    std::string serial = "BDU-BRIDGE-0001";
    std::string port = "usb-0000:00:14.0-2/input0";
  };

  // Opens /dev/uhid; valid() says whether that worked.
  UhidDevice();
  UhidDevice(const UhidDevice&) = delete;
  UhidDevice& operator=(const UhidDevice&) = delete;
  ~UhidDevice();

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Plugs the device in; false when the kernel refused it.
  bool create(const Identity& identity);
  // Pulls it out. The kernel lets go of it only once its last user has closed it, so this waits
  // for that.
  void destroy();
  // An input report, sent at `size` bytes (the drivers here take input reports at their declared
  // size).
  void sendInput(std::vector<std::uint8_t> report, std::size_t size);
  void replyGetReport(std::uint32_t id, std::span<const std::uint8_t> data);
  void replySetReport(std::uint32_t id, bool accepted);

 private:
  int fd_ = -1;
};
