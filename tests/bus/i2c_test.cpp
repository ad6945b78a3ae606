/*
 * Checks the logic's three transfer functions from call to bus: the record handed to the device,
 * the bytes sent, the trace text, the pauses and the error boxes. The rig puts a recording device
 * between the functions and a scripted bus, so one call can be examined at each stage. Replies and
 * refusals are set on the bus before the call. Failure tests also require that outputs stay
 * untouched and that no handle remains open.
 */
#include "bus/i2c.h"

#include <gtest/gtest.h>

#include <numeric>

#include "tests/support/i2c_rig.h"

namespace {

using host::MessageBoxRequest;
using host::Milliseconds;
using Record = std::array<std::uint8_t, sizeof(I2cTransfer)>;

// Reads four bytes of the raw record, lowest first: 02 00 00 00 gives 2. The top byte is widened
// to unsigned before the shift, since a value of 0x80 or more would otherwise be shifted into an
// int's sign bit.
std::uint32_t le32(const Record& record, std::size_t offset) {
  return record[offset] | record[offset + 1] << 8 | record[offset + 2] << 16 |
         static_cast<std::uint32_t>(record[offset + 3]) << 24;
}

class BusTransfers : public ::testing::Test {
 protected:
  test::I2cRig rig;
};

// The same two bytes are queued twice and read with both settings of the last argument: 34 12
// becomes 0x1234 with 1 and 0x3412 with 0. The separate first byte is 0x34 in both.
TEST_F(BusTransfers, ReadFillsTheRecordAndAssemblesByByteOrder) {
  rig.bus.reply(0xAA, 0x14, {0x34, 0x12});
  rig.bus.reply(0xAA, 0x14, {0x34, 0x12});
  DWORD value = 0;
  BYTE first = 0;
  EXPECT_EQ(I2C_Read(0xAA, 0x14, 2, &value, &first, 1), 1);
  EXPECT_EQ(value, 0x1234u);
  EXPECT_EQ(first, 0x34);
  EXPECT_EQ(I2C_Read(0xAA, 0x14, 2, &value, &first, 0), 1);
  EXPECT_EQ(value, 0x3412u);

  // The fields are checked at fixed offsets in the raw record, so a reordered or resized struct
  // member fails here. A read declares all 52 bytes, whereas the writes below declare 4.
  const auto& request = rig.device.requests.at(0);
  EXPECT_EQ(request.code, 0x01013E84u);
  EXPECT_EQ(request.declaredLength, 52u);
  EXPECT_EQ(request.record[0], 0xAA);
  EXPECT_EQ(le32(request.record, 4), 2u);
  EXPECT_EQ(request.record[8], 0);
  EXPECT_EQ(request.record[40] | request.record[41] << 8, 0);
  EXPECT_EQ(request.record[42], 0x14);
  EXPECT_EQ(le32(request.record, 44), 0u);
  // Two reads make two opens with no handle left, so each call opens and closes the device itself.
  EXPECT_EQ(rig.device.opens, 2);
  EXPECT_EQ(host::handles().openCount(), 0u);
  EXPECT_TRUE(rig.host.boxes.boxes().empty());
}

// 0x0F00 leaves as 00 0F, and a one-byte value as just its low byte. The trace prints plain hex
// without leading zeros, hence "f00" and "0".
TEST_F(BusTransfers, ValueWriteSendsLowBytesFirstAfterItsTraceAndPause) {
  EXPECT_EQ(I2C_Write(0xAA, 0x00, 0x0F00, 2), 1);
  EXPECT_EQ(I2C_Write(0x16, 0x64, 0x6D, 1), 1);

  const auto& request = rig.device.requests.at(0);
  EXPECT_EQ(request.code, 0x01013E88u);
  EXPECT_EQ(request.declaredLength, 4u);
  EXPECT_EQ(request.record[0], 0xAA);
  EXPECT_EQ(le32(request.record, 4), 2u);
  EXPECT_EQ(request.record[42], 0x00);
  EXPECT_EQ(le32(request.record, 44), 0x0F00u);
  EXPECT_EQ(rig.bus.transfers.at(0), (test::ScriptedBus::Transfer{false, 0xAA, 0x00, {0x00, 0x0F}}));
  EXPECT_EQ(rig.bus.transfers.at(1), (test::ScriptedBus::Transfer{false, 0x16, 0x64, {0x6D}}));
  EXPECT_EQ(rig.host.trace.text(),
            " Dll write   data= f00    Dll write   reg= 0    Dll write   I2CSlaveAddr= aa   \r\n"
            " Dll write   data= 6d    Dll write   reg= 64    Dll write   I2CSlaveAddr= 16   \r\n");
  EXPECT_EQ(rig.host.clock.pauses(), (std::vector<Milliseconds>{Milliseconds{150}, Milliseconds{150}}));
}

// The last argument false drops the data part from the trace line but changes nothing on the bus:
// 0x4C6B still goes out as 6B 4C.
TEST_F(BusTransfers, KeyWordsStayOffTheConsole) {
  EXPECT_EQ(I2C_Write(0xAA, 0x00, 0x4C6B, 2, false), 1);
  EXPECT_EQ(rig.host.trace.text(), " Dll write   reg= 0    Dll write   I2CSlaveAddr= aa   \r\n");
  EXPECT_EQ(rig.bus.transfers.at(0).bytes, (std::vector<std::uint8_t>{0x6B, 0x4C}));
}

TEST_F(BusTransfers, BlockWriteTracesAndSendsExactlyThirtyTwoBytes) {
  BYTE row[32];
  // Fills the row with 0xE0 to 0xFF. All have the top bit set, so a byte printed as a signed
  // number would spoil the expected trace.
  std::iota(std::begin(row), std::end(row), BYTE{0xE0});
  EXPECT_EQ(I2C_WriteBlock(0x16, 0x04, row, 32), 1);

  const auto& request = rig.device.requests.at(0);
  EXPECT_EQ(request.code, 0x01013E8Cu);
  EXPECT_EQ(request.declaredLength, 4u);
  EXPECT_EQ(le32(request.record, 4), 32u);
  EXPECT_TRUE(std::equal(std::begin(row), std::end(row), request.record.begin() + 8));
  // On the handheld's 32-bit ABI the record carries the whole address of the caller's bytes.
  if constexpr (sizeof(void*) == 4) {
    EXPECT_EQ(le32(request.record, 48), reinterpret_cast<std::uintptr_t>(row));
  }
  EXPECT_EQ(rig.bus.transfers.at(0).bytes, std::vector<std::uint8_t>(std::begin(row), std::end(row)));

  std::string expected;
  // Builds two hex digits per byte from its upper and lower four bits: 0xE5 gives "e" and "5".
  // Register and address follow once, after the last byte.
  for (const BYTE b : row)
    expected += " Dll write   data= " + std::string(1, "0123456789abcdef"[b >> 4]) +
                "0123456789abcdef"[b & 15] + "   ";
  expected += " Dll write   reg= 4    Dll write   I2CSlaveAddr= 16   \r\n";
  EXPECT_EQ(rig.host.trace.text(), expected);

  rig.host.trace.clear();
  // A shorter block must send just the 8 bytes asked for, and still ends its trace with a single
  // newline.
  EXPECT_EQ(I2C_WriteBlock(0x16, 0x04, row, 8), 1);
  EXPECT_EQ(std::count(rig.host.trace.text().begin(), rig.host.trace.text().end(), '\n'), 1);
  EXPECT_EQ(rig.bus.transfers.at(1).bytes.size(), 8u);
}

TEST_F(BusTransfers, DriverAbsentShowsOnlyTheOpenFailureAndLeavesOutputs) {
  rig.bus.isPresent = false;
  // Recognisable starting values, so that a failed read which wrote to its outputs would be
  // noticed.
  DWORD value = 0xBEEF;
  BYTE first = 0x42;
  EXPECT_EQ(I2C_Read(0xAA, 0x14, 2, &value, &first, 1), 0);
  EXPECT_EQ(value, 0xBEEFu);
  EXPECT_EQ(first, 0x42);
  EXPECT_EQ(I2C_Write(0xAA, 0x00, 2, 2), 0);
  BYTE row[32] = {};
  EXPECT_EQ(I2C_WriteBlock(0x16, 0x04, row, 32), 0);

  // One box for the read and one for the value write, but two for the block write, which reports
  // the failed open and then the failed request.
  EXPECT_EQ(rig.host.boxes.boxes(), (std::vector<MessageBoxRequest>{
                                        {u" I2C_Read Open Handle Fail   ", u"ERROR"},
                                        {u" I2C_Write Open Handle Fail   ", u"ERROR"},
                                        {u" I2C_Write Open Handle Fail   ", u"ERROR"},
                                        {u" IOCTL_I2C_Write Fail   ", u"ERROR"},
                                    }));
  EXPECT_EQ(rig.host.clock.pauses(), (std::vector<Milliseconds>{Milliseconds{1000}, Milliseconds{150},
                                                                Milliseconds{1000}, Milliseconds{150}}));
  EXPECT_TRUE(rig.device.requests.empty());
  EXPECT_EQ(host::handles().openCount(), 0u);
}

// The device opens here, and the bus refuses afterwards. Read and value write report this through
// their return value of 0 alone; the block write also shows a box. The handles must be closed on
// this path too.
TEST_F(BusTransfers, RefusedRequestsFailWithTheirOwnPauses) {
  rig.bus.refuseRequests = true;
  DWORD value = 7;
  BYTE first = 7;
  EXPECT_EQ(I2C_Read(0xAA, 0x00, 2, &value, &first, 0), 0);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(I2C_Write(0x16, 0x00, 0x0C, 1), 0);
  BYTE row[32] = {};
  EXPECT_EQ(I2C_WriteBlock(0x16, 0x04, row, 32), 0);
  EXPECT_EQ(rig.host.boxes.boxes(),
            (std::vector<MessageBoxRequest>{{u" IOCTL_I2C_Write Fail   ", u"ERROR"}}));
  EXPECT_EQ(rig.host.clock.pauses(), (std::vector<Milliseconds>{Milliseconds{1000}, Milliseconds{150},
                                                                Milliseconds{1000}, Milliseconds{150}}));
  EXPECT_EQ(host::handles().openCount(), 0u);
}

}  // namespace
