#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bus/i2c.h"
#include "drivers/i2c_driver.h"
#include "drivers/sim/sim_gauge.h"
#include "gauge/gauge.h"
#include "tests/support/host_fixture.h"

namespace test {

inline void writeText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

inline std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline constexpr WORD kKeyFirst = 0x1234;
inline constexpr WORD kKeySecond = 0x5678;

// The emulated gauge behind "O2C1:" on the virtual clock, reached only through the bus transfers.
class SimRig {
 public:
  // With `stateJson` the state file is written first; without, the gauge starts from a missing file.
  explicit SimRig(std::optional<std::string> stateJson = std::nullopt) {
    if (stateJson) writeText(stateFile, *stateJson);
    auto loaded = drivers::sim::SimGauge::load(stateFile, host.clock);
    if (loaded)
      gauge = std::move(*loaded);
    else
      error = loaded.error().line;
    if (gauge) {
      faults.emplace(drivers::sim::withBusFaults(*gauge));
      driver = std::make_unique<drivers::I2cDriver>(*faults);
      host.devices.add(u"O2C1:", *driver);
    }
  }

  HostFixture host;
  TempDir stateFolder;
  std::filesystem::path stateFile = stateFolder.path() / "gauge.json";
  std::string error;
  std::unique_ptr<drivers::sim::SimGauge> gauge;
  std::optional<drivers::FaultyBus> faults;
  std::unique_ptr<drivers::I2cDriver> driver;

  bool send(WORD subcommand) { return I2C_Write(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, subcommand, 2) == 1; }

  // The control register's answer, first byte high; nullopt when the read fails.
  std::optional<DWORD> control() { return readWord(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, 0); }

  std::optional<DWORD> readWord(BYTE address, BYTE reg, BYTE byteOrder) {
    DWORD value = 0;
    BYTE first = 0;
    if (!I2C_Read(address, reg, 2, &value, &first, byteOrder)) return std::nullopt;
    return value;
  }

  void enterRom(WORD first = kKeyFirst, WORD second = kKeySecond) {
    I2C_Write(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, first, 2, false);
    I2C_Write(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, second, 2, false);
    send(SUBCMD_ROM_MODE);
  }

  bool rom(BYTE reg, BYTE value) { return I2C_Write(GAUGE_ADDR_ROM, reg, value, 1) == 1; }

  // The first byte of the ROM-mode status; nullopt when the read fails.
  std::optional<BYTE> romStatus() {
    DWORD value = 0;
    BYTE first = 0;
    if (!I2C_Read(GAUGE_ADDR_ROM, ROM_REG_STATUS, 2, &value, &first, 0)) return std::nullopt;
    return first;
  }

  void checksum(WORD sum) {
    rom(ROM_REG_CHECKSUM_LOW, sum & 0xFF);
    rom(ROM_REG_CHECKSUM_HIGH, sum >> 8);
  }

  std::optional<BYTE> erase(int checksumError = 0) {
    const BYTE params[] = {ROM_ERASE_PARAM_1, ROM_ERASE_PARAM_2};
    rom(ROM_REG_COMMAND, ROM_CMD_ERASE);
    rom(ROM_REG_DATA, ROM_ERASE_PARAM_1);
    rom(ROM_REG_DATA_2, ROM_ERASE_PARAM_2);
    checksum(static_cast<WORD>(RomChecksum(ROM_CMD_ERASE, params, 2) + checksumError));
    return romStatus();
  }

  std::optional<BYTE> writeRow(int row, const BYTE* data, int checksumError = 0) {
    rom(ROM_REG_COMMAND, ROM_CMD_WRITE_ROW);
    rom(ROM_REG_ROW, static_cast<BYTE>(row));
    I2C_WriteBlock(GAUGE_ADDR_ROM, ROM_REG_DATA, data, DATA_FLASH_ROW_SIZE);
    const BYTE withRow[] = {static_cast<BYTE>(row)};
    const WORD sum = RomChecksum(ROM_CMD_WRITE_ROW, withRow, 1) + RomChecksum(0, data, DATA_FLASH_ROW_SIZE);
    checksum(static_cast<WORD>(sum + checksumError));
    return romStatus();
  }

  void exitRom() {
    rom(ROM_REG_COMMAND, ROM_CMD_EXIT);
    checksum(ROM_CMD_EXIT);
  }
};

// Requests the helpers above issue, for tests that count them.
inline constexpr int kEnterRomRequests = 3;
inline constexpr int kEraseRequests = 6;
inline constexpr int kRowRequests = 6;

// A recognisable image: every byte different from its neighbours and from the erased 0xFF.
inline std::vector<BYTE> sampleImage() {
  std::vector<BYTE> image(DATA_FLASH_SIZE);
  for (int i = 0; i < DATA_FLASH_SIZE; ++i) image[i] = static_cast<BYTE>((i * 7 + i / 32) % 251);
  return image;
}

}  // namespace test
