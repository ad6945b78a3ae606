// Runs inside a booted kernel with i2c-stub chips at 0x0b and 0x55: the bus transfers through
// "O2C1:" on the i2c-dev backend, against the kernel's own i2c-dev. Expects the stub's register
// 0x14 at 0x55 to hold 0xfff6. Prints one line per check and exits 0 only when all pass.

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bus/i2c.h"
#include "bus/i2c_transfer.h"
#include "drivers/i2c_driver.h"
#include "drivers/linux/linux_i2c_bus.h"
#include "gauge/gauge.h"
#include "platform/host/dialog_manager.h"
#include "platform/host/headless_renderer.h"
#include "platform/host/services.h"
#include "tests/support/recording_presenter.h"

namespace {

int failures = 0;

// A failed check is counted and the run goes on, so one run shows every failing line; main() turns
// the count into the exit code.
void check(bool passed, const char* what, const std::string& detail = {}) {
  std::printf("check %s: %s%s%s\n", what, passed ? "ok" : "FAILED", detail.empty() ? "" : " ",
              detail.c_str());
  if (!passed) ++failures;
}

std::string hex(unsigned value) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "0x%x", value);
  return text.data();
}

// The host on a virtual clock: the stub needs no real pauses.
struct Host {
  // The order of the members matters: the renderer and the dialogs take the clock, and the
  // installation is made from the members above it, so it is built last and taken down first.
  host::VirtualClock clock;
  test::RecordingPresenter boxes;
  host::MemoryTraceSink trace;
  host::DeviceTable devices;
  host::DeviceRoot root{"/tmp"};
  host::HeadlessRenderer renderer{clock};
  host::DialogManager dialogs{renderer, clock};
  host::Installation installation{host::Services{clock, boxes, trace, devices, root, dialogs}};
};

void checkValues() {
  DWORD value = 0;
  BYTE first = 0;
  check(I2C_Write(GAUGE_ADDR_NORMAL, 0x00, 0x0F02, 2) == 1, "word write at 0xAA");
  bool read = I2C_Read(GAUGE_ADDR_NORMAL, 0x00, 2, &value, &first, 1) == 1;
  check(read && value == 0x0F02 && first == 0x02, "word read back low byte first", hex(value));
  // The same two bytes, 02 then 0F, with the last argument 0: the first one becomes the high byte,
  // hence 0x020F.
  read = I2C_Read(GAUGE_ADDR_NORMAL, 0x00, 2, &value, &first, 0) == 1;
  check(read && value == 0x020F, "word read back high byte first", hex(value));
  check(I2C_Write(GAUGE_ADDR_NORMAL, 0x3E, 0x5A, 1) == 1, "byte write at 0xAA");
  read = I2C_Read(GAUGE_ADDR_NORMAL, 0x3E, 2, &value, &first, 1) == 1;
  // Two bytes are read but one was written, so only the first is compared; the second was not set
  // here.
  check(read && first == 0x5A, "byte read back", hex(first));
}

void checkBlock(drivers::I2cDriver& driver) {
  std::array<BYTE, 32> block{};
  // Runs from 0xA0 to 0xA0 + 31 * 3 = 0xFD without wrapping, so all 32 bytes differ and a shifted
  // or repeated one shows.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<BYTE>(0xA0 + i * 3);
  check(I2C_WriteBlock(GAUGE_ADDR_ROM, 0x04, block.data(), 32) == 1, "32-byte block write at 0x16");

  // The block is read by handing the driver a transfer record directly, not through I2C_Read,
  // which gives back a value and a first byte.
  I2cTransfer record{};
  record.I2CSlaveAddr = GAUGE_ADDR_ROM;
  record.reg = 0x04;
  record.byteCount = 32;
  const bool read = driver.control(IOCTL_I2C_Read, &record, sizeof record);
  check(read && std::memcmp(record.data, block.data(), block.size()) == 0, "block read back through O2C1:");
}

void checkAbsentChip() {
  // Marks that are not zero: a failed read that cleared or filled its outputs would be noticed.
  DWORD value = 0x1234;
  BYTE first = 0x56;
  // 0x20 is the 8-bit form of 7-bit address 0x10, where the stub has no chip.
  const bool read = I2C_Read(0x20, 0x00, 2, &value, &first, 1) == 1;
  check(!read && value == 0x1234 && first == 0x56, "read at an address with no chip fails");
  check(I2C_Write(0x20, 0x00, 0x0001, 2) == 0, "write at an address with no chip fails");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s /dev/i2c-N\n", argv[0]);
    return 2;
  }

  const auto missing = drivers::LinuxI2cBus::open("/dev/i2c-missing", false);
  check(!missing && missing.error().line.find("/dev/i2c-missing") != std::string::npos,
        "a missing adapter is absent", missing ? "opened" : missing.error().line);

  // Declared before the bus, whose callback holds a reference to it, so that it outlives the bus.
  std::vector<std::string> said;
  const auto opened =
      drivers::LinuxI2cBus::open(argv[1], false, [&said](std::string_view line) { said.emplace_back(line); });
  check(opened && (*opened)->present(), "adapter opens", opened ? "gone" : opened.error().line);
  // Everything below needs the bus, so the run ends here, before the result is dereferenced and
  // without the summary line.
  if (!opened || !(*opened)->present()) return 1;
  drivers::LinuxI2cBus& bus = **opened;
  check(!bus.usesI2cMessages(), "SMBus-only adapter takes the SMBus path");

  Host host;
  drivers::I2cDriver driver{bus};
  // The bus transfer functions reach the adapter by this name, so the driver is in the table
  // before the first check runs.
  host.devices.add(u"O2C1:", driver);

  checkValues();
  checkBlock(driver);
  checkAbsentChip();
  // The stub answers an address with no chip with ENODEV: said once, for both transfers.
  check(said.size() == 1 && said[0].find("ENODEV") != std::string::npos, "the absent chip said once",
        said.empty() ? "nothing said" : said.back());
  // As a signed 16-bit number 0xfff6 is 65526 - 65536 = -10.
  const int current = ReadChargingCurrent();
  check(current == -10, "charging current of raw 0xfff6", std::to_string(current) + " mA");
  // Asked last, so that it covers the failed transfers of checkAbsentChip() too: they report by
  // their result alone.
  check(host.boxes.boxes().empty(), "no message boxes");

  std::printf("kernel i2c checks: %s\n", failures == 0 ? "all passed" : "some FAILED");
  return failures == 0 ? 0 : 1;
}
