/*
 * Compares the constants and the checksum used by the tool with those of the emulated gauge,
 * without loading a gauge or touching a bus. The first test walks a table of named pairs; the
 * second feeds the same command and bytes to both checksum functions. If the two sides differed,
 * the emulated gauge could misread what the tool sends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "drivers/sim/gauge_interface.h"
#include "gauge/gauge.h"

namespace {

namespace sim = drivers::sim::interface;

// The tool's constants and the emulated gauge's come from two places; a drift in either is a
// drift from the part.
TEST(GaugeInterface, TheToolAndTheEmulatedGaugeAgreeOnEveryConstant) {
  struct Pair {
    const char* name;
    unsigned tool;
    unsigned gauge;
  };
  // The gauge keeps the IT-running flag as a value within the status's high byte, while the tool's
  // constant is for the whole word, hence the shift by 8.
  const std::vector<Pair> pairs = {
      {"normal-mode address", GAUGE_ADDR_NORMAL, sim::kNormalModeAddress},
      {"ROM-mode address", GAUGE_ADDR_ROM, sim::kRomModeAddress},
      {"control register", GAUGE_REG_CONTROL, sim::kControl},
      {"average current register", GAUGE_REG_AVERAGE_CURRENT, sim::kAverageCurrent},
      {"control status", SUBCMD_CONTROL_STATUS, sim::kControlStatus},
      {"firmware version", SUBCMD_FW_VERSION, sim::kFirmwareVersionSubcommand},
      {"IT enable", SUBCMD_IT_ENABLE, sim::kItEnable},
      {"ROM mode", SUBCMD_ROM_MODE, sim::kEnterRomMode},
      {"IT running, first byte high", CONTROL_STATUS_IT_RUNNING, sim::kStatusHighItRunning << 8u},
      {"ROM command register", ROM_REG_COMMAND, sim::kRomCommand},
      {"ROM row register", ROM_REG_ROW, sim::kRomRow},
      {"ROM data register", ROM_REG_DATA, sim::kRomData},
      {"ROM second data register", ROM_REG_DATA_2, sim::kRomData2},
      {"ROM checksum low", ROM_REG_CHECKSUM_LOW, sim::kRomChecksumLow},
      {"ROM checksum high", ROM_REG_CHECKSUM_HIGH, sim::kRomChecksumHigh},
      {"ROM status", ROM_REG_STATUS, sim::kRomStatus},
      {"write row", ROM_CMD_WRITE_ROW, sim::kWriteRow},
      {"mass erase", ROM_CMD_ERASE, sim::kMassErase},
      {"exit ROM mode", ROM_CMD_EXIT, sim::kExitRomMode},
      {"erase key, first byte", ROM_ERASE_PARAM_1, sim::kMassEraseKey1},
      {"erase key, second byte", ROM_ERASE_PARAM_2, sim::kMassEraseKey2},
      {"row size", DATA_FLASH_ROW_SIZE, sim::kRowSize},
      {"rows", DATA_FLASH_ROWS, sim::kRows},
      {"data flash size", DATA_FLASH_SIZE, sim::kDataFlashSize},
  };
  // EXPECT lets the loop go on after a mismatch, so one run names all the drifting constants.
  for (const auto& p : pairs) EXPECT_EQ(p.tool, p.gauge) << p.name;
}

TEST(GaugeInterface, TheToolAndTheEmulatedGaugeAgreeOnTheChecksum) {
  // A row's number and its 32 bytes; then enough bytes for the sum to pass 16 bits.
  const std::vector<std::uint8_t> fullRow(33, 0xFF);
  // 300 bytes of 255 add up to 76500, beyond 65535, so both functions must drop the carry alike;
  // the full row's 33 bytes reach just 8415.
  const std::vector<std::uint8_t> wraps(300, 0xFF);
  const std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> cases = {
      {ROM_CMD_EXIT, {}},
      {ROM_CMD_ERASE, {ROM_ERASE_PARAM_1, ROM_ERASE_PARAM_2}},
      {ROM_CMD_WRITE_ROW, fullRow},
      {0xFF, wraps},
  };
  for (const auto& [command, bytes] : cases) {
    EXPECT_EQ(RomChecksum(command, bytes.data(), static_cast<int>(bytes.size())),
              sim::romChecksum(command, bytes))
        << "command " << int{command} << ", " << bytes.size() << " bytes";
  }
}

}  // namespace
