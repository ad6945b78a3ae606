/*
 * Checks the emulated gauge through bus transfers: subcommand answers, the current profile, the
 * sealed entry to ROM mode, flash programming and the delayed start of IT. A test builds a SimRig,
 * sends subcommands or ROM register writes through its helpers, and compares the replies and the
 * gauge's own accessors with what is expected. Time moves on the rig's virtual clock, so the tests
 * set it to exact moments. In ROM mode the gauge answers at another address, so the helpers for
 * the two modes are not interchangeable.
 */
#include "drivers/sim/sim_gauge.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/sim/sim_rig.h"

namespace {

using host::Milliseconds;
using test::SimRig;

constexpr BYTE kOtherAddress = 0x55;

TEST(SimGauge, AnswersTheVersionAndTheControlStatusFirstByteHigh) {
  SimRig rig;
  ASSERT_TRUE(rig.gauge) << rig.error;
  EXPECT_TRUE(rig.send(SUBCMD_FW_VERSION));
  EXPECT_EQ(rig.control(), FW_VERSION_130);
  EXPECT_TRUE(rig.send(SUBCMD_CONTROL_STATUS));
  EXPECT_EQ(rig.control(), 0u);
  // A subcommand with no answer of its own leaves the control status to be read.
  rig.send(SUBCMD_FW_VERSION);
  rig.send(0x0041);
  // The version subcommand came just before, so reading 0 here shows that the later one replaced
  // its pending answer.
  EXPECT_EQ(rig.control(), 0u);
}

TEST(SimGauge, CurrentFollowsItsProfileOnTheClock) {
  SimRig rig;
  ASSERT_TRUE(rig.gauge) << rig.error;
  // The healthy default: 480 mA tapering to 45 mA over the first 20 s, held after that.
  const std::vector<std::pair<Milliseconds, DWORD>> expected = {{Milliseconds(0), 480},
                                                                {Milliseconds(10000), 263},
                                                                {Milliseconds(20000), 45},
                                                                {Milliseconds(90000), 45}};
  // Between points the current is interpolated: at 10 s it is halfway from 480 to 45, or 262.5,
  // which reads as 263.
  for (const auto& [at, mA] : expected) {
    rig.host.clock.waitUntil(at);
    EXPECT_EQ(rig.readWord(GAUGE_ADDR_NORMAL, GAUGE_REG_AVERAGE_CURRENT, 1), mA) << at.count() << " ms";
  }
}

TEST(SimGauge, CurrentIsSignedSixteenBitsLowByteFirst) {
  SimRig discharging(R"({"current_mA": -10})");
  ASSERT_TRUE(discharging.gauge) << discharging.error;
  // -10 is sent as 65536 - 10 = 65526, or 0xFFF6; ReadChargingCurrent turns the same word back
  // into a signed number.
  EXPECT_EQ(discharging.readWord(GAUGE_ADDR_NORMAL, GAUGE_REG_AVERAGE_CURRENT, 1), 0xFFF6u);
  EXPECT_EQ(ReadChargingCurrent(), -10);
}

TEST(SimGauge, SealedGaugeIgnoresRomEntryWithoutTheKeyInOrder) {
  SimRig rig;
  ASSERT_TRUE(rig.gauge) << rig.error;
  // The attempts cover no key, a wrong half, swapped halves, and another subcommand between the
  // halves or just before ROM mode. They run in turn on one gauge, so a key word remembered from
  // an earlier attempt could show up as well.
  const std::vector<std::vector<WORD>> attempts = {
      {SUBCMD_ROM_MODE},
      {0x1235, test::kKeySecond, SUBCMD_ROM_MODE},
      {test::kKeyFirst, 0x5679, SUBCMD_ROM_MODE},
      {test::kKeySecond, test::kKeyFirst, SUBCMD_ROM_MODE},
      {test::kKeyFirst, SUBCMD_CONTROL_STATUS, test::kKeySecond, SUBCMD_ROM_MODE},
      {test::kKeyFirst, test::kKeySecond, SUBCMD_FW_VERSION, SUBCMD_ROM_MODE},
  };
  for (const auto& attempt : attempts) {
    for (WORD subcommand : attempt) rig.send(subcommand);
    EXPECT_FALSE(rig.gauge->romMode());
    EXPECT_FALSE(rig.romStatus()) << "0x16 answered outside ROM mode";
    rig.send(SUBCMD_FW_VERSION);
    EXPECT_EQ(rig.control(), FW_VERSION_130);
  }

  // The gauge accepts the right key after the failed attempts, so they do not lock it.
  rig.enterRom();
  EXPECT_TRUE(rig.gauge->romMode());
  EXPECT_FALSE(rig.send(SUBCMD_FW_VERSION)) << "0xAA answered in ROM mode";
  EXPECT_FALSE(rig.control());
  EXPECT_TRUE(rig.romStatus());
}

TEST(SimGauge, AddressesThatDoNotAnswerFailTheRequest) {
  SimRig rig;
  ASSERT_TRUE(rig.gauge) << rig.error;
  EXPECT_FALSE(rig.readWord(kOtherAddress, GAUGE_REG_CONTROL, 0));
  EXPECT_EQ(I2C_Write(kOtherAddress, GAUGE_REG_CONTROL, SUBCMD_FW_VERSION, 2), 0);
  // The same address is tried again in ROM mode, because the address the gauge answers at changes
  // with the mode.
  rig.enterRom();
  EXPECT_FALSE(rig.readWord(kOtherAddress, ROM_REG_STATUS, 0));
  EXPECT_EQ(I2C_Write(kOtherAddress, ROM_REG_COMMAND, ROM_CMD_ERASE, 1), 0);
}

TEST(SimGauge, EraseRowsAndExitLeaveTheImageInTheDataFlash) {
  SimRig rig;
  ASSERT_TRUE(rig.gauge) << rig.error;
  const auto image = test::sampleImage();
  rig.enterRom();
  EXPECT_EQ(rig.erase(), 0);
  for (int row = 0; row < DATA_FLASH_ROWS; ++row) {
    EXPECT_EQ(rig.writeRow(row, &image[row * DATA_FLASH_ROW_SIZE]), 0) << "row " << row;
  }
  rig.exitRom();
  EXPECT_FALSE(rig.gauge->romMode());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), rig.gauge->dataFlash().begin()));
  rig.send(SUBCMD_FW_VERSION);
  EXPECT_EQ(rig.control(), FW_VERSION_130);
}

TEST(SimGauge, StatusIsPendingUntilTheChecksumAndRefusesAMismatch) {
  SimRig rig;
  ASSERT_TRUE(rig.gauge) << rig.error;
  const auto image = test::sampleImage();
  rig.enterRom();
  rig.rom(ROM_REG_COMMAND, ROM_CMD_ERASE);
  // The command alone leaves the status at 0xFF; the erases below start over with their own
  // command write.
  EXPECT_EQ(rig.romStatus(), 0xFF);
  EXPECT_NE(rig.erase(1), 0) << "erase with a wrong checksum";
  EXPECT_EQ(rig.erase(), 0);
  EXPECT_NE(rig.writeRow(2, &image[64], 1), 0) << "row with a wrong checksum";
  // Adding 0x100 leaves the low checksum byte right and spoils the high one alone, so a gauge that
  // compared just the low byte would fail here.
  EXPECT_NE(rig.writeRow(2, &image[64], 0x100), 0) << "row with a wrong checksum high byte";
  EXPECT_TRUE(std::all_of(rig.gauge->dataFlash().begin(), rig.gauge->dataFlash().end(),
                          [](BYTE b) { return b == 0xFF; }));
  EXPECT_EQ(rig.writeRow(2, &image[64]), 0);
  EXPECT_TRUE(std::equal(image.begin() + 64, image.begin() + 96, rig.gauge->dataFlash().begin() + 64));
  // A checksum with no command under way runs nothing.
  rig.checksum(0);
  EXPECT_NE(rig.romStatus(), 0);
}

TEST(SimGauge, ItRunsOnceItsDelayHasPassedSinceTheFirstEnable) {
  SimRig rig;
  ASSERT_TRUE(rig.gauge) << rig.error;
  rig.send(SUBCMD_IT_ENABLE);
  const Milliseconds enabledAt = rig.host.clock.now();
  rig.send(SUBCMD_CONTROL_STATUS);
  EXPECT_EQ(rig.control(), 0u);
  // A repeated enable does not restart the delay.
  rig.send(SUBCMD_IT_ENABLE);
  rig.send(SUBCMD_CONTROL_STATUS);
  // No subcommand is sent between the two reads, so the status must be worked out at read time,
  // not when it was selected. 499 and 500 ms bracket the default delay.
  rig.host.clock.waitUntil(enabledAt + Milliseconds(499));
  EXPECT_EQ(rig.control(), 0u);
  rig.host.clock.waitUntil(enabledAt + Milliseconds(500));
  EXPECT_EQ(rig.control(), CONTROL_STATUS_IT_RUNNING);
  EXPECT_TRUE(rig.gauge->itRunning());

  // An erase stops it; only a new enable starts the delay again.
  rig.enterRom();
  rig.erase();
  rig.exitRom();
  rig.send(SUBCMD_CONTROL_STATUS);
  EXPECT_EQ(rig.control(), 0u);
  rig.send(SUBCMD_IT_ENABLE);
  const Milliseconds reenabledAt = rig.host.clock.now();
  rig.send(SUBCMD_CONTROL_STATUS);
  rig.host.clock.waitUntil(reenabledAt + Milliseconds(499));
  EXPECT_EQ(rig.control(), 0u);
  rig.host.clock.waitUntil(reenabledAt + Milliseconds(500));
  EXPECT_EQ(rig.control(), CONTROL_STATUS_IT_RUNNING);
}

TEST(SimGauge, ItNeverRunsWithoutADelay) {
  SimRig rig(R"({"it_enable_delay_ms": null})");
  ASSERT_TRUE(rig.gauge) << rig.error;
  rig.send(SUBCMD_IT_ENABLE);
  rig.send(SUBCMD_CONTROL_STATUS);
  // One hour on the clock, far past the default 500 ms.
  rig.host.clock.waitUntil(Milliseconds(3600 * 1000));
  EXPECT_EQ(rig.control(), 0u);
  EXPECT_FALSE(rig.gauge->itRunning());
}

}  // namespace
