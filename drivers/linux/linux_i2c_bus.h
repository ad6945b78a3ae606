#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "drivers/bus_backend.h"
#include "drivers/linux/i2c_kernel.h"
#include "platform/linux/result.h"

namespace drivers {

// A bus backend on the kernel's i2c-dev interface ("/dev/i2c-N"). The adapter is opened and
// asked what it can do once, at construction; each transfer then goes out as plain I2C
// messages where the adapter takes them, or as the SMBus equivalents. Nothing retries.
class LinuxI2cBus final : public BusBackend {
 public:
  // Gets one line for each address a kernel driver holds, the first time a transfer meets it, and
  // one for each errno with which transfers fail, saying what it means.
  using Reporter = std::function<void(std::string_view line)>;

  // Why an adapter cannot be used: one line naming it and the reason, and the errno with which
  // opening it failed, when it did.
  struct OpenFailure {
    std::string line;
    std::optional<int> openErrno = std::nullopt;
  };

 private:
  // Only open() makes one.
  class Opened {
    friend class LinuxI2cBus;
    Opened(int openFd, unsigned long supported) : fd(openFd), functions(supported) {}
    int fd;
    unsigned long functions;
  };

 public:
  // Opens the adapter and asks what it can do; never throws. `force` claims addresses a kernel
  // driver holds.
  static host::Result<std::unique_ptr<LinuxI2cBus>, OpenFailure> open(std::filesystem::path adapter,
                                                                      bool force, Reporter report = {},
                                                                      I2cKernel& kernel = systemI2cKernel());
  LinuxI2cBus(Opened opened, std::filesystem::path adapter, bool force, Reporter report, I2cKernel& kernel);
  LinuxI2cBus(const LinuxI2cBus&) = delete;
  LinuxI2cBus& operator=(const LinuxI2cBus&) = delete;
  ~LinuxI2cBus() override;

  // Whether transfers go out as plain I2C messages (else SMBus).
  bool usesI2cMessages() const { return plainI2c_; }

  // False once the adapter's node is gone too: an adapter pulled out stays out for this run, even
  // where the same node comes back with another adapter behind it.
  bool present() override;
  bool read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) override;
  bool write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) override;
  // The errno of the last failed transfer, by name.
  std::string failureReason() const override { return lastFailure_; }

 private:
  bool claim(std::uint16_t address);
  bool readMessages(std::uint16_t address, std::uint8_t reg, std::span<std::uint8_t> received);
  bool writeMessages(std::uint16_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes);
  bool readSmbus(std::uint8_t reg, std::span<std::uint8_t> received);
  bool writeSmbus(std::uint8_t reg, std::span<const std::uint8_t> bytes);
  std::string heldAddressMessage(std::uint16_t address) const;
  // A request's result: false, said once for its errno, when it failed.
  bool succeeded(int result);
  // A transfer's result; an answer at the ROM-mode address says what a held silence meant.
  bool answered(bool done);
  // Says the held silence at the normal address as the transfer failure it was.
  void sayHeldSilence();
  // Whether the adapter's node is gone, said once when first seen; it stays gone.
  bool gone(int error);

  std::filesystem::path adapter_;
  bool force_;
  Reporter report_;
  I2cKernel& kernel_;
  int fd_ = -1;
  bool plainI2c_ = false;
  unsigned long functions_ = 0;
  std::optional<std::uint16_t> claimed_;
  std::set<std::uint16_t> reported_;
  std::set<int> failuresSaid_;
  std::string lastFailure_;
  bool gone_ = false;
  bool goneSaid_ = false;
  // The gauge address of the transfer under way, in the transfer record's form.
  std::uint8_t address_ = 0;
  // The errno of an unanswered transfer at the normal address, not said yet.
  std::optional<int> heldSilence_;
  bool romModeSaid_ = false;
};

}  // namespace drivers
