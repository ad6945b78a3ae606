/*
 * Checks how the two raw bytes of a charging current reading become a signed number, what a failed
 * open yields, and how ROM commands are summed. The current tests script the rig's bus before
 * calling the free function, then inspect what the bus, boxes and clock recorded.
 */
#include "gauge/gauge.h"

#include <gtest/gtest.h>

#include "tests/support/i2c_rig.h"

namespace {

struct CurrentCase {
  std::uint8_t low, high;
  int expected;
};

class ChargingCurrent : public ::testing::TestWithParam<CurrentCase> {
 protected:
  test::I2cRig rig;
};

TEST_P(ChargingCurrent, ConvertsTheRawReadingAtTheTwoThousandBound) {
  const auto& [low, high, expected] = GetParam();
  rig.bus.reply(0xAA, 0x14, {low, high});
  EXPECT_EQ(ReadChargingCurrent(), expected);
  EXPECT_EQ(rig.bus.transfers.at(0), (test::ScriptedBus::Transfer{true, 0xAA, 0x14, {0, 0}}));
}

// The low byte comes first: 0xD0, 0x07 is 0x07D0 = 2000 and stays positive. Above 2000, 65536 is
// subtracted, so 2001 gives -63535 and 0xFFF6 = 65526 gives -10.
INSTANTIATE_TEST_SUITE_P(Raw, ChargingCurrent,
                         ::testing::Values(CurrentCase{0x00, 0x00, 0}, CurrentCase{0x2D, 0x00, 45},
                                           CurrentCase{0xD0, 0x07, 2000}, CurrentCase{0xD1, 0x07, -63535},
                                           CurrentCase{0xF6, 0xFF, -10}));

TEST(ChargingCurrentAbsent, ReadsZeroAfterTheOpenFailure) {
  test::I2cRig rig;
  rig.bus.isPresent = false;
  EXPECT_EQ(ReadChargingCurrent(), 0);
  EXPECT_EQ(rig.host.boxes.texts(), std::vector<std::u16string>{u" I2C_Read Open Handle Fail   "});
  EXPECT_EQ(rig.host.clock.totalPaused(), host::Milliseconds{1000});
}

TEST(RomChecksum, SumsTheCommandAndEveryByteAfterIt) {
  const BYTE erase[] = {ROM_ERASE_PARAM_1, ROM_ERASE_PARAM_2};
  EXPECT_EQ(RomChecksum(ROM_CMD_ERASE, erase, 2), 0x016D);
  EXPECT_EQ(RomChecksum(ROM_CMD_EXIT, nullptr, 0), 0x000F);
  BYTE row[33];
  row[0] = 31;
  std::fill(row + 1, row + 33, BYTE{0xFF});
  // 10 + 31 + 8160 = 8201, so the sum must not be cut to one byte.
  EXPECT_EQ(RomChecksum(ROM_CMD_WRITE_ROW, row, 33), 0x0A + 31 + 32 * 0xFF);
}

}  // namespace
