/*
 * Each message to the kernel is one whole uhid_event, zeroed, tagged with its type, filled in and
 * written to the /dev/uhid descriptor, which the constructor opens and the destructor closes.
 * create() has to succeed before input reports or replies have a device to go to. A reply carries
 * the id of the kernel's request, which is how the kernel pairs the two.
 */
#include "tests/kernel/bridge/uhid_device.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Anything but the whole event written counts as a failure. create() hands the result to its
// caller; for the other senders the line on stderr is all that tells of it.
bool send(int fd, const uhid_event& event, const char* what) {
  if (write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) return true;
  std::fprintf(stderr, "usb_bridge: %s: %s\n", what, std::strerror(errno));
  return false;
}

}  // namespace

UhidDevice::UhidDevice() : fd_(open("/dev/uhid", O_RDWR | O_CLOEXEC)) {}

UhidDevice::~UhidDevice() {
  if (fd_ >= 0) close(fd_);
}

bool UhidDevice::create(const Identity& identity) {
  uhid_event event{};
  event.type = UHID_CREATE2;
  std::snprintf(reinterpret_cast<char*>(event.u.create2.name), sizeof event.u.create2.name, "%s",
                identity.name.c_str());
  std::memcpy(event.u.create2.rd_data, identity.reportDescriptor.data(), identity.reportDescriptor.size());
  event.u.create2.rd_size = static_cast<std::uint16_t>(identity.reportDescriptor.size());
  std::snprintf(reinterpret_cast<char*>(event.u.create2.uniq), sizeof event.u.create2.uniq, "%s",
                identity.serial.c_str());
  std::snprintf(reinterpret_cast<char*>(event.u.create2.phys), sizeof event.u.create2.phys, "%s",
                identity.port.c_str());
  event.u.create2.bus = 0x03;  // BUS_USB
  event.u.create2.vendor = identity.vendor;
  event.u.create2.product = identity.product;
  return send(fd_, event, "plugging in");
}

void UhidDevice::destroy() {
  uhid_event event{};
  event.type = UHID_DESTROY;
  send(fd_, event, "pulling out");
}

void UhidDevice::sendInput(std::vector<std::uint8_t> report, std::size_t size) {
  // Pads a short report with zeros and cuts a long one: 7 bytes sent at size 64 go out as 64.
  report.resize(size);
  uhid_event event{};
  event.type = UHID_INPUT2;
  event.u.input2.size = static_cast<std::uint16_t>(report.size());
  std::memcpy(event.u.input2.data, report.data(), report.size());
  send(fd_, event, "input report");
}

void UhidDevice::replyGetReport(std::uint32_t id, std::span<const std::uint8_t> data) {
  uhid_event event{};
  event.type = UHID_GET_REPORT_REPLY;
  event.u.get_report_reply.id = id;
  // Empty data stands for a report that cannot be had: the kernel's request then fails with EIO
  // instead of succeeding with zero bytes.
  event.u.get_report_reply.err = data.empty() ? EIO : 0;
  event.u.get_report_reply.size = static_cast<std::uint16_t>(data.size());
  std::memcpy(event.u.get_report_reply.data, data.data(), data.size());
  send(fd_, event, "feature report");
}

void UhidDevice::replySetReport(std::uint32_t id, bool accepted) {
  uhid_event event{};
  event.type = UHID_SET_REPORT_REPLY;
  event.u.set_report_reply.id = id;
  event.u.set_report_reply.err = accepted ? 0 : EIO;
  send(fd_, event, "feature report");
}
