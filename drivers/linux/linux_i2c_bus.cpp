#include "drivers/linux/linux_i2c_bus.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "drivers/linux/transfer_failure.h"
#include "gauge/gauge.h"
#include "platform/linux/posix_io.h"

namespace drivers {

namespace {

// The plain message path keeps to the SMBus block limit of 32 bytes too, so both paths share one
// upper bound.
constexpr std::size_t kMaxBlock = I2C_SMBUS_BLOCK_MAX;

// What the SMBus path needs for the gauge's transfers: 2-byte reads, 1- and 2-byte value
// writes, 32-byte block writes.
constexpr unsigned long kSmbusNeeded = I2C_FUNC_SMBUS_READ_WORD_DATA | I2C_FUNC_SMBUS_WRITE_BYTE_DATA |
                                       I2C_FUNC_SMBUS_WRITE_WORD_DATA | I2C_FUNC_SMBUS_WRITE_I2C_BLOCK;

std::string errnoText(int error) { return std::generic_category().message(error); }

// The 7-bit address on the wire for the record's 8-bit form.
std::uint16_t wireAddress(std::uint8_t address) { return static_cast<std::uint16_t>(address >> 1); }

}  // namespace

host::Result<std::unique_ptr<LinuxI2cBus>, LinuxI2cBus::OpenFailure> LinuxI2cBus::open(
    std::filesystem::path adapter, bool force, Reporter report, I2cKernel& kernel) {
  const std::string name = adapter.string();
  struct ::stat facts {};
  if (const int result = kernel.status(adapter, facts); result < 0)
    return OpenFailure{name + ": cannot open the I2C adapter: " + errnoText(-result)};
  // Anything else at that path (a file left by a mistyped command) would swallow the transfers.
  if (!S_ISCHR(facts.st_mode))
    return OpenFailure{name + ": is not a character device, so not an I2C adapter"};
  const int fd = kernel.open(adapter);
  if (fd < 0) return OpenFailure{name + ": cannot open the I2C adapter: " + errnoText(-fd), -fd};
  unsigned long functions = 0;
  if (const int result = kernel.ioctl(fd, I2C_FUNCS, &functions); result < 0) {
    kernel.close(fd);
    return OpenFailure{name + ": cannot ask the I2C adapter what it supports: " + errnoText(-result)};
  }
  if ((functions & I2C_FUNC_I2C) == 0 && (functions & kSmbusNeeded) != kSmbusNeeded) {
    kernel.close(fd);
    return OpenFailure{
        name +
        ": the I2C adapter supports neither plain I2C messages nor the SMBus transfers the gauge "
        "needs (read word, write byte, write word, write I2C block)"};
  }
  return std::make_unique<LinuxI2cBus>(Opened(fd, functions), std::move(adapter), force, std::move(report),
                                       kernel);
}

LinuxI2cBus::LinuxI2cBus(Opened opened, std::filesystem::path adapter, bool force, Reporter report,
                         I2cKernel& kernel)
    : adapter_(std::move(adapter)),
      force_(force),
      report_(std::move(report)),
      kernel_(kernel),
      fd_(opened.fd),
      plainI2c_((opened.functions & I2C_FUNC_I2C) != 0),
      functions_(opened.functions) {}

LinuxI2cBus::~LinuxI2cBus() {
  sayHeldSilence();
  kernel_.close(fd_);
}

bool LinuxI2cBus::read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) {
  if (received.empty() || received.size() > kMaxBlock) return false;
  const std::uint16_t wire = wireAddress(address);
  address_ = address;
  if (!claim(wire)) return false;
  return answered(plainI2c_ ? readMessages(wire, reg, received) : readSmbus(reg, received));
}

bool LinuxI2cBus::write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > kMaxBlock) return false;
  const std::uint16_t wire = wireAddress(address);
  address_ = address;
  if (!claim(wire)) return false;
  return answered(plainI2c_ ? writeMessages(wire, reg, bytes) : writeSmbus(reg, bytes));
}

bool LinuxI2cBus::answered(bool done) {
  if (!done || !heldSilence_) return done;
  if (address_ == GAUGE_ADDR_ROM) {
    // The silence at the normal address was a gauge in ROM mode, not a fault of the bus.
    if (!romModeSaid_ && report_)
      report_(adapter_.string() + ": no answer at the normal address: the battery is in ROM mode");
    romModeSaid_ = true;
    heldSilence_.reset();
  } else if (romModeSaid_) {
    // Out of ROM mode again: the silence was the ROM mode's.
    heldSilence_.reset();
  } else {
    sayHeldSilence();
  }
  return done;
}

void LinuxI2cBus::sayHeldSilence() {
  if (!heldSilence_) return;
  const int error = *heldSilence_;
  heldSilence_.reset();
  if (report_ && failuresSaid_.insert(error).second)
    report_(transferFailureText(adapter_.string(), error, false));
}

// Both paths claim the address, so an address a kernel driver holds is refused on either.
bool LinuxI2cBus::claim(std::uint16_t address) {
  // The claim stays with the open descriptor, so repeated transfers to one address ask the kernel
  // once.
  if (claimed_ == address) return true;
  // Forgotten first, so that after a failed claim the next transfer asks again instead of relying
  // on an old one.
  claimed_.reset();
  // An SMBus request carries no address of its own; the kernel uses the one set here.
  const unsigned long request = force_ ? I2C_SLAVE_FORCE : I2C_SLAVE;
  const int result =
      kernel_.ioctl(fd_, request, reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)));
  // Handled apart from succeeded(): the operator is told how to release the address, once per
  // address, instead of getting the general errno text.
  if (result == -EBUSY) {
    if (report_ && reported_.insert(address).second) report_(heldAddressMessage(address));
    return false;
  }
  if (!succeeded(result)) return false;
  claimed_ = address;
  return true;
}

std::string LinuxI2cBus::heldAddressMessage(std::uint16_t address) const {
  // The bus number names the client in sysfs; a link to the adapter is followed to find it.
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(adapter_, error);
  const std::string name = (error ? adapter_ : resolved).filename().string();
  const std::string bus = name.starts_with("i2c-") ? name.substr(4) : "N";
  std::array<char, 8> client{};
  std::snprintf(client.data(), client.size(), "%04x", address);
  const std::string device = bus + "-" + client.data();
  // Linux's 7-bit address, and the gauge's 8-bit one beside it, as the device's texts write it.
  return adapter_.string() + ": address " + host::hexByte(address) + " (" +
         host::hexByte(static_cast<std::uint8_t>(address << 1)) +
         ") is held by a kernel driver; release it with 'echo " + device + " > /sys/bus/i2c/devices/" +
         device + "/driver/unbind' as root, or pass --i2c-force if you know that driver is idle";
}

// One combined transfer: the register written, then the bytes read after a repeated start.
bool LinuxI2cBus::readMessages(std::uint16_t address, std::uint8_t reg, std::span<std::uint8_t> received) {
  std::uint8_t registerByte = reg;
  // The bytes land here first, so a failed transfer leaves the caller's buffer untouched.
  std::array<std::uint8_t, kMaxBlock> buffer{};
  std::array<i2c_msg, 2> messages{{
      {address, 0, 1, &registerByte},
      {address, I2C_M_RD, static_cast<std::uint16_t>(received.size()), buffer.data()},
  }};
  i2c_rdwr_ioctl_data transfer{messages.data(), static_cast<std::uint32_t>(messages.size())};
  if (!succeeded(kernel_.ioctl(fd_, I2C_RDWR, &transfer))) return false;
  std::memcpy(received.data(), buffer.data(), received.size());
  return true;
}

bool LinuxI2cBus::writeMessages(std::uint16_t address, std::uint8_t reg,
                                std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, kMaxBlock + 1> buffer{};
  // Register and data go out as one message, so a 2-byte write sends 3 bytes.
  buffer[0] = reg;
  std::memcpy(buffer.data() + 1, bytes.data(), bytes.size());
  i2c_msg message{address, 0, static_cast<std::uint16_t>(bytes.size() + 1), buffer.data()};
  i2c_rdwr_ioctl_data transfer{&message, 1};
  return succeeded(kernel_.ioctl(fd_, I2C_RDWR, &transfer));
}

// SMBus words travel low byte first, so the bytes keep the order they had on the wire.
bool LinuxI2cBus::readSmbus(std::uint8_t reg, std::span<std::uint8_t> received) {
  i2c_smbus_data data{};
  i2c_smbus_ioctl_data request{I2C_SMBUS_READ, reg, I2C_SMBUS_WORD_DATA, &data};
  // Lengths other than 2 need the block read, which the constructor does not demand, so support
  // for it is checked here before the kernel is asked.
  if (received.size() != 2) {
    if ((functions_ & I2C_FUNC_SMBUS_READ_I2C_BLOCK) == 0) return false;
    data.block[0] = static_cast<std::uint8_t>(received.size());
    request.size = I2C_SMBUS_I2C_BLOCK_DATA;
  }
  if (!succeeded(kernel_.ioctl(fd_, I2C_SMBUS, &request))) return false;
  if (request.size == I2C_SMBUS_WORD_DATA) {
    received[0] = static_cast<std::uint8_t>(data.word & 0xFF);
    received[1] = static_cast<std::uint8_t>(data.word >> 8);
    return true;
  }
  // The kernel puts the number of bytes it got in block[0]; a shorter answer fails rather than
  // being passed on as complete.
  if (data.block[0] < received.size()) return false;
  std::memcpy(received.data(), &data.block[1], received.size());
  return true;
}

bool LinuxI2cBus::writeSmbus(std::uint8_t reg, std::span<const std::uint8_t> bytes) {
  i2c_smbus_data data{};
  i2c_smbus_ioctl_data request{I2C_SMBUS_WRITE, reg, 0, &data};
  switch (bytes.size()) {
    case 1:
      request.size = I2C_SMBUS_BYTE_DATA;
      data.byte = bytes[0];
      break;
    case 2:
      request.size = I2C_SMBUS_WORD_DATA;
      // 0x00 0x02 becomes the word 0x0200, whose low byte goes out first.
      data.word = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
      break;
    // Three to 32 bytes; write() has already turned away empty and longer ones.
    default:
      request.size = I2C_SMBUS_I2C_BLOCK_DATA;
      data.block[0] = static_cast<std::uint8_t>(bytes.size());
      std::memcpy(&data.block[1], bytes.data(), bytes.size());
      break;
  }
  return succeeded(kernel_.ioctl(fd_, I2C_SMBUS, &request));
}

bool LinuxI2cBus::present() { return !gone(0); }

bool LinuxI2cBus::gone(int error) {
  if (!gone_) {
    struct ::stat facts {};
    // Only a missing node counts; other stat errors do not mark the adapter as gone. Once true it
    // is not looked up again, so a node that returns changes nothing.
    gone_ = kernel_.status(adapter_, facts) == -ENOENT;
  }
  if (gone_ && !goneSaid_ && report_) report_(transferFailureText(adapter_.string(), error, true));
  goneSaid_ = goneSaid_ || gone_;
  return gone_;
}

bool LinuxI2cBus::succeeded(int result) {
  if (result >= 0) return true;
  const int error = -result;
  lastFailure_ = errnoName(error);
  // A driver whose device went away fails its transfers with errors of its own (EIO, a timeout);
  // the adapter's node, gone, says what happened.
  if (gone(error)) return false;
  // No answer at the normal address may only be a gauge in ROM mode: said once the ROM-mode
  // address has answered, or not.
  const bool silence = error == ENXIO || error == EREMOTEIO || error == ETIMEDOUT;
  if (silence && address_ == GAUGE_ADDR_NORMAL) {
    if (!heldSilence_) heldSilence_ = error;
    return false;
  }
  sayHeldSilence();
  if (report_ && failuresSaid_.insert(error).second)
    report_(transferFailureText(adapter_.string(), error, false));
  return false;
}

}  // namespace drivers
