#include "drivers/bus_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "bus/i2c.h"
#include "drivers/i2c_driver.h"
#include "tests/support/host_fixture.h"
#include "tests/support/scripted_bus.h"

namespace {

// The logic's transfers through the driver, the log between the driver and a scripted bus.
class BusLogOnTheBus : public ::testing::Test {
 protected:
  BusLogOnTheBus() { host.devices.add(u"O2C1:", driver); }

  std::string text() const { return out.str(); }

  test::HostFixture host;
  test::ScriptedBus bus;
  std::ostringstream out;
  // Members are built in order of declaration: the log needs bus and out, and the driver needs the
  // log.
  drivers::BusLog log{bus, out};
  drivers::I2cDriver driver{log};
};

// The log shows the address without its read/write bit: 0xAA shifted right by one is 0x55. The
// count includes the register, so two data bytes make "w3", and a read is a one-byte write of the
// register followed by "r2".
TEST_F(BusLogOnTheBus, VersionQueryReadsAsI2cTransfer) {
  bus.reply(0xAA, 0x00, {0x30, 0x01});
  DWORD answer = 0;
  BYTE first = 0;
  I2C_Write(0xAA, 0x00, 0x0002, 2);
  I2C_Read(0xAA, 0x00, 2, &answer, &first, 0);
  EXPECT_EQ(text(),
            "w3@0x55 0x00 0x02 0x00\n"
            "w1@0x55 0x00 r2 -> 0x30 0x01\n");
}

TEST_F(BusLogOnTheBus, RomModeWritesAndFailuresAreLogged) {
  BYTE row[32];
  for (int i = 0; i < 32; ++i) row[i] = static_cast<BYTE>(i);
  I2C_Write(0x16, 0x00, 0x0C, 1);
  I2C_WriteBlock(0x16, 0x04, row, 32);
  bus.refuseRequests = true;
  DWORD answer = 0;
  BYTE first = 0;
  I2C_Write(0x16, 0x00, 0x0C, 1);
  // A reason set on the bus appears in brackets; the refused write before it had none and ends in
  // a plain "fail".
  bus.refusalReason = "ETIMEDOUT";
  I2C_Read(0xAA, 0x14, 2, &answer, &first, 1);

  std::string block = "w33@0x0b 0x04";
  for (int i = 0; i < 32; ++i) {
    char byte[8];
    std::snprintf(byte, sizeof byte, " 0x%02x", i);
    block += byte;
  }
  EXPECT_EQ(text(), "w2@0x0b 0x00 0x0c\n" + block +
                        "\n"
                        "w2@0x0b 0x00 0x0c -> fail\n"
                        "w1@0x55 0x14 r2 -> fail (ETIMEDOUT)\n");
}

// A key whose words are themselves subcommands (the version query, IT enable): only the two
// writes just before the ROM-mode subcommand are masked, whatever they hold.
TEST_F(BusLogOnTheBus, TheTwoWritesBeforeRomModeAreMaskedAndNoOther) {
  DWORD answer = 0;
  BYTE first = 0;
  I2C_Write(0xAA, 0x00, 0x0002, 2);
  I2C_Read(0xAA, 0x00, 2, &answer, &first, 0);
  I2C_Write(0xAA, 0x00, 0x0002, 2, false);
  bus.refuseRequests = true;
  // A key write that the bus refuses must be masked as well, with only its failure showing.
  I2C_Write(0xAA, 0x00, 0x0021, 2, false);
  bus.refuseRequests = false;
  // 0x0F00 is the ROM-mode subcommand that marks the two writes before it as the key. The 0x0021
  // sent later has no such subcommand after it and is logged in full.
  I2C_Write(0xAA, 0x00, 0x0F00, 2);
  I2C_Write(0x16, 0x00, 0x0F, 1);
  I2C_Write(0xAA, 0x00, 0x0021, 2);
  I2C_Write(0xAA, 0x00, 0x0000, 2);
  I2C_Read(0xAA, 0x00, 2, &answer, &first, 0);
  EXPECT_EQ(text(),
            "w3@0x55 0x00 0x02 0x00\n"
            "w1@0x55 0x00 r2 -> 0x00 0x00\n"
            "w3@0x55 0x00 ****\n"
            "w3@0x55 0x00 **** -> fail\n"
            "w3@0x55 0x00 0x00 0x0f\n"
            "w2@0x0b 0x00 0x0f\n"
            "w3@0x55 0x00 0x21 0x00\n"
            "w3@0x55 0x00 0x00 0x00\n"
            "w1@0x55 0x00 r2 -> 0x00 0x00\n");
}

// A key cut off before its subcommand: the adapter pulled at its second word, then the log ends,
// or the run goes on elsewhere. Neither word is shown.
TEST_F(BusLogOnTheBus, AKeyWithoutItsSubcommandIsMaskedWhateverFollows) {
  const std::uint8_t first[] = {0x34, 0x12};
  const std::uint8_t second[] = {0x78, 0x56};
  std::ostringstream endOut;
  {
    drivers::BusLog ending(bus, endOut);
    ending.write(0xAA, 0x00, first);
    bus.refuseRequests = true;
    bus.refusalReason = "ETIMEDOUT";
    ending.write(0xAA, 0x00, second);
    EXPECT_EQ(endOut.str(), "");
    EXPECT_TRUE(ending.present());
    bus.isPresent = false;
    EXPECT_FALSE(ending.present());
  }
  EXPECT_EQ(endOut.str(), "w3@0x55 0x00 ****\nw3@0x55 0x00 **** -> fail (ETIMEDOUT)\n");
  bus.refuseRequests = false;
  log.write(0xAA, 0x00, first);
  log.write(0xAA, 0x00, second);
  const std::uint8_t romAddressWrite[] = {0x0C};
  log.write(0x16, 0x00, romAddressWrite);
  EXPECT_EQ(text(), "w3@0x55 0x00 ****\nw3@0x55 0x00 ****\nw2@0x0b 0x00 0x0c\n");
}

}  // namespace
