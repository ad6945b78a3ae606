/*
 * Checks how the driver turns a control code and a transfer record into one bus transfer. Valid
 * records must reach the scripted bus with the right bytes, malformed ones must be refused before
 * it, and a failing bus must fail the request without altering the record.
 */
#include "drivers/i2c_driver.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bus/i2c_transfer.h"
#include "tests/support/scripted_bus.h"

namespace {

using Transfer = test::ScriptedBus::Transfer;

// Starts from a zeroed record, so fields a test doesn't set are known to be 0.
I2cTransfer record(std::uint8_t address, std::uint8_t reg, std::int32_t count, std::int32_t value = 0) {
  I2cTransfer transfer{};
  transfer.I2CSlaveAddr = address;
  transfer.reg = reg;
  transfer.byteCount = count;
  transfer.value = value;
  return transfer;
}

class Driver : public ::testing::Test {
 protected:
  test::ScriptedBus bus;
  drivers::I2cDriver driver{bus};
};

TEST_F(Driver, RunsEachRecordByItsControlCode) {
  auto value = record(0x16, 0x65, 2, 0x7701);
  EXPECT_TRUE(driver.control(IOCTL_I2C_WriteValue, &value, 4));

  auto block = record(0x16, 0x04, 3);
  // Four bytes are stored but the count is 3, so the last one must not be sent.
  std::memcpy(block.data, "\x01\x02\x03\x04", 4);
  EXPECT_TRUE(driver.control(IOCTL_I2C_Write, &block, 4));

  bus.reply(0xAA, 0x00, {0x30, 0x01});
  auto read = record(0xAA, 0x00, 2);
  EXPECT_TRUE(driver.control(IOCTL_I2C_Read, &read, sizeof read));
  EXPECT_EQ(read.data[0], 0x30);
  EXPECT_EQ(read.data[1], 0x01);

  // The value 0x7701 goes out low byte first. The scripted bus lists the read with two zeros; its
  // reply shows up in the record instead.
  EXPECT_EQ(bus.transfers, (std::vector<Transfer>{{false, 0x16, 0x65, {0x01, 0x77}},
                                                  {false, 0x16, 0x04, {1, 2, 3}},
                                                  {true, 0xAA, 0x00, {0, 0}}}));
}

TEST_F(Driver, RefusesMalformedRequestsBeforeTheBus) {
  // One past the 32 bytes a block may hold. Likewise, 5 is one more than a 32-bit value has, and a
  // count of 0 is refused too.
  auto tooMany = record(0xAA, 0x00, 33);
  auto none = record(0xAA, 0x00, 0);
  auto wideValue = record(0xAA, 0x00, 5);
  auto fine = record(0xAA, 0x00, 2);
  EXPECT_FALSE(driver.control(IOCTL_I2C_Read, &tooMany, sizeof tooMany));
  EXPECT_FALSE(driver.control(IOCTL_I2C_Write, &tooMany, 4));
  EXPECT_FALSE(driver.control(IOCTL_I2C_WriteValue, &none, 4));
  EXPECT_FALSE(driver.control(IOCTL_I2C_WriteValue, &wideValue, 4));
  // The record is valid, but a read needs the length of the whole record, as the reply is put into
  // it. The next two calls try an unknown control code and a null record.
  EXPECT_FALSE(driver.control(IOCTL_I2C_Read, &fine, 4));
  EXPECT_FALSE(driver.control(0x01013E90, &fine, sizeof fine));
  EXPECT_FALSE(driver.control(IOCTL_I2C_Read, nullptr, sizeof fine));
  EXPECT_TRUE(bus.transfers.empty());
}

TEST_F(Driver, AFailingBackendFailsTheRequestAndLeavesTheRecord) {
  bus.refuseRequests = true;
  auto read = record(0xAA, 0x14, 2);
  // A marker byte, which must survive the failed read.
  read.data[0] = 0x5A;
  EXPECT_FALSE(driver.control(IOCTL_I2C_Read, &read, sizeof read));
  EXPECT_EQ(read.data[0], 0x5A);
  auto value = record(0xAA, 0x00, 2);
  EXPECT_FALSE(driver.control(IOCTL_I2C_WriteValue, &value, 4));
  bus.isPresent = false;
  EXPECT_FALSE(driver.open());
}

}  // namespace
