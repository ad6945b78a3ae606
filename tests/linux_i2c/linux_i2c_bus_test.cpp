/*
 * Runs LinuxI2cBus against a fake kernel held in memory. A test sets what the fake reports and
 * which requests fail, opens the bus on it, and compares the log of calls, the bytes received and
 * the lines said to the operator. What open() looks at has to be set before it is called, and a
 * reply queued before the read that takes it. Several suites run the same expectations over plain
 * I2C messages and over SMBus calls. The last suite also puts I2cDriver over the bus, so that the
 * gauge functions run through it.
 */
#include "drivers/linux/linux_i2c_bus.h"

#include <gtest/gtest.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <numeric>
#include <string>
#include <vector>

#include "app/check/gauge_check.h"
#include "drivers/bus_faults.h"
#include "drivers/i2c_driver.h"
#include "drivers/linux/transfer_failure.h"
#include "gauge/gauge.h"
#include "tests/linux_i2c/fake_i2c_kernel.h"
#include "tests/support/host_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using Strings = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// With this bit the bus sends its transfers as I2C_RDWR messages.
constexpr unsigned long kPlainI2c = I2C_FUNC_I2C;
// Without I2C_FUNC_I2C the bus has to use SMBus calls. I2C_FUNC_SMBUS_I2C_BLOCK is two bits, block
// read and block write, which some tests take apart.
constexpr unsigned long kSmbusOnly =
    I2C_FUNC_SMBUS_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA | I2C_FUNC_SMBUS_I2C_BLOCK;

// 32 bytes, the most one SMBus block call carries, counting from 0xE0 up to 0xFF, so each byte
// differs and a changed order shows.
Bytes block32() {
  Bytes bytes(32);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0xE0});
  return bytes;
}

// block32() as the fake kernel writes bytes down.
const std::string kBlockText =
    "e0 e1 e2 e3 e4 e5 e6 e7 e8 e9 ea eb ec ed ee ef "
    "f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 fa fb fc fd fe ff";

// --- Opening the adapter ---

struct OpenCase {
  const char* name;
  // A descriptor, or the negated errno of a failed open, such as -ENOENT.
  int openResult;
  unsigned long functions;
  // The errno I2C_FUNCS fails with; 0 lets it succeed and report `functions`.
  int funcsErrno;
  std::vector<const char*> errorSays;  // empty: the adapter is usable
};

class Opening : public ::testing::TestWithParam<OpenCase> {};

TEST_P(Opening, AnUnusableAdapterIsAbsentAndSaysWhyOnce) {
  const OpenCase& c = GetParam();
  test::FakeI2cKernel kernel;
  kernel.openResult = c.openResult;
  kernel.functions = c.functions;
  if (c.funcsErrno != 0) kernel.failures[I2C_FUNCS] = c.funcsErrno;
  {
    // The inner scope ends the bus before the closes are compared: for a usable adapter the
    // descriptor is closed only when the bus goes, while a refused one has to be closed by open()
    // itself.
    const auto bus = drivers::LinuxI2cBus::open("/dev/i2c-4", false, {}, kernel);
    EXPECT_EQ(kernel.opened, Strings{"/dev/i2c-4"});
    EXPECT_EQ(static_cast<bool>(bus), c.errorSays.empty());
    if (bus) {
      EXPECT_TRUE((*bus)->present());
    } else {
      // openErrno is set only when the open itself failed: -EACCES comes back as EACCES. An
      // adapter that opened but failed I2C_FUNCS, or lacks the functions needed, leaves it empty.
      EXPECT_EQ(bus.error().openErrno, c.openResult < 0 ? std::optional<int>(-c.openResult) : std::nullopt);
      for (const char* part : c.errorSays) EXPECT_NE(bus.error().line.find(part), std::string::npos) << part;
    }
    // Opening asks what the adapter supports and nothing else: no address is claimed until the
    // first transfer.
    if (c.openResult >= 0) {
      EXPECT_EQ(kernel.calls, Strings{"funcs"});
    }
  }
  // Whatever happened, a descriptor that was opened is closed exactly once.
  EXPECT_EQ(kernel.closed,
            c.openResult >= 0 ? std::vector<int>{test::FakeI2cKernel::kFd} : std::vector<int>{});
}

// SmbusWithoutBlockWrites can do byte and word transfers and even block reads, and is refused all
// the same: block writes are a condition for the SMBus path, while missing block reads only limit
// the reads it can do.
INSTANTIATE_TEST_SUITE_P(
    Adapters, Opening,
    ::testing::Values(
        OpenCase{"Missing", -ENOENT, 0, 0, {"/dev/i2c-4", "No such file or directory"}},
        OpenCase{"NoPermission", -EACCES, 0, 0, {"/dev/i2c-4", "Permission denied"}},
        OpenCase{"FunctionsUnknown", test::FakeI2cKernel::kFd, 0, EIO, {"/dev/i2c-4", "Input/output error"}},
        OpenCase{"SpeaksNeither",
                 test::FakeI2cKernel::kFd,
                 I2C_FUNC_SMBUS_QUICK,
                 0,
                 {"/dev/i2c-4", "neither plain I2C messages nor"}},
        OpenCase{"SmbusWithoutBlockWrites",
                 test::FakeI2cKernel::kFd,
                 I2C_FUNC_SMBUS_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA | I2C_FUNC_SMBUS_READ_I2C_BLOCK,
                 0,
                 {"neither plain I2C messages nor"}},
        OpenCase{"PlainI2c", test::FakeI2cKernel::kFd, kPlainI2c, 0, {}},
        OpenCase{"SmbusOnly", test::FakeI2cKernel::kFd, kSmbusOnly, 0, {}}),
    [](const auto& test) { return std::string(test.param.name); });

// The kind of node is found out before the open: in both cases the fake must see no open at all.
TEST(LinuxI2cBus, OnlyACharacterDeviceIsOpened) {
  struct Case {
    int statusResult;
    mode_t mode;
    std::string error;
  };
  // The first case keeps the mode of a character device, so that only the failed status call can
  // account for its error; the second has a status that succeeds and a regular file's mode.
  for (const Case& c : std::vector<Case>{
           {-ENOENT, S_IFCHR, "/dev/i2c-4: cannot open the I2C adapter: No such file or directory"},
           {0, S_IFREG | 0644, "/dev/i2c-4: is not a character device, so not an I2C adapter"},
       }) {
    test::FakeI2cKernel kernel;
    kernel.statusResult = c.statusResult;
    kernel.mode = c.mode;
    const auto bus = drivers::LinuxI2cBus::open("/dev/i2c-4", false, {}, kernel);
    ASSERT_FALSE(bus);
    EXPECT_EQ(bus.error().line, c.error);
    EXPECT_TRUE(kernel.opened.empty()) << c.error;
  }
}

// --- The messages each transfer builds ---

struct Transfer {
  bool isRead;
  // In 8-bit form, the 7-bit address in the upper bits: 0xAA is claimed as 0xAA >> 1 = 0x55, and
  // 0x16 as 0x0b.
  std::uint8_t address;
  std::uint8_t reg;
  Bytes bytes;  // sent, or received for a read
};

struct MessageCase {
  const char* name;
  unsigned long functions;
  Transfer transfer;
  Strings calls;  // after "funcs"
};

class Messages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Messages, EachTransferGoesOutAsExpectedAndReadsKeepTheWireOrder) {
  const MessageCase& c = GetParam();
  test::FakeI2cKernel kernel;
  kernel.functions = c.functions;
  const auto busOpened = drivers::LinuxI2cBus::open("/dev/i2c-1", false, {}, kernel);
  ASSERT_TRUE(busOpened) << busOpened.error().line;
  drivers::LinuxI2cBus& bus = **busOpened;
  ASSERT_TRUE(bus.present());
  // Plain messages are chosen exactly when the adapter offers them, which decides the form of each
  // call expected below.
  EXPECT_EQ(bus.usesI2cMessages(), c.functions == kPlainI2c);

  const Transfer& t = c.transfer;
  if (t.isRead) {
    kernel.reply(t.bytes);
    // The buffer's size is the length of the read. Its filler occurs in none of the replies, so a
    // byte that was left unwritten fails the comparison.
    Bytes received(t.bytes.size(), 0x5A);
    EXPECT_TRUE(bus.read(t.address, t.reg, received));
    EXPECT_EQ(received, t.bytes);
  } else {
    EXPECT_TRUE(bus.write(t.address, t.reg, t.bytes));
  }
  // The whole log is compared, so an additional claim or a repeated request fails the test as
  // surely as a wrong one.
  Strings expected{"funcs"};
  expected.insert(expected.end(), c.calls.begin(), c.calls.end());
  EXPECT_EQ(kernel.calls, expected);
}

// A plain read is one I2C_RDWR of two messages, the register written and then the bytes read, with
// no stop between them. I2C_RDWR carries its own addresses, yet the claim is expected there too,
// since it is what reveals a kernel driver holding the address. On the SMBus path the length picks
// the call: 1 byte goes as byte data, 2 as word data, 32 as an I2C block. Word data is low byte
// first, so the bytes 00 0F go out as the value 0x0f00.
INSTANTIATE_TEST_SUITE_P(
    BothPaths, Messages,
    ::testing::Values(
        MessageCase{
            "I2cRead", kPlainI2c, {true, 0xAA, 0x14, {0xF6, 0xFF}}, {"slave 0x55", "rdwr w55:14 r55:2"}},
        MessageCase{
            "I2cValueWriteOneByte", kPlainI2c, {false, 0xAA, 0x3E, {0x5A}}, {"slave 0x55", "rdwr w55:3e 5a"}},
        MessageCase{"I2cValueWriteWord",
                    kPlainI2c,
                    {false, 0xAA, 0x00, {0x00, 0x0F}},
                    {"slave 0x55", "rdwr w55:00 00 0f"}},
        MessageCase{"I2cBlockWrite",
                    kPlainI2c,
                    {false, 0x16, 0x04, block32()},
                    {"slave 0x0b", "rdwr w0b:04 " + kBlockText}},
        MessageCase{"SmbusReadWord",
                    kSmbusOnly,
                    {true, 0xAA, 0x14, {0xF6, 0xFF}},
                    {"slave 0x55", "smbus read word 14"}},
        MessageCase{"SmbusReadBlock",
                    kSmbusOnly,
                    {true, 0x16, 0x04, block32()},
                    {"slave 0x0b", "smbus read i2c-block 04 #32"}},
        MessageCase{"SmbusWriteByte",
                    kSmbusOnly,
                    {false, 0xAA, 0x3E, {0x5A}},
                    {"slave 0x55", "smbus write byte 3e 5a"}},
        MessageCase{"SmbusWriteWordLowByteFirst",
                    kSmbusOnly,
                    {false, 0xAA, 0x00, {0x00, 0x0F}},
                    {"slave 0x55", "smbus write word 00 0f00"}},
        MessageCase{"SmbusBlockWrite",
                    kSmbusOnly,
                    {false, 0x16, 0x04, block32()},
                    {"slave 0x0b", "smbus write i2c-block 04 " + kBlockText}}),
    [](const auto& test) { return std::string(test.param.name); });

// A claim holds for the descriptor until the next one, so the second write to 0xAA needs none.
// After the write to 0x16 it has to be made again: SMBus calls carry no address, and without the
// new claim the last write would go to 0x0b.
TEST(LinuxI2cBus, ClaimsAnAddressOnlyWhenItChanges) {
  test::FakeI2cKernel kernel;
  kernel.functions = kSmbusOnly;
  const auto busOpened = drivers::LinuxI2cBus::open("/dev/i2c-1", false, {}, kernel);
  ASSERT_TRUE(busOpened) << busOpened.error().line;
  drivers::LinuxI2cBus& bus = **busOpened;
  const Bytes word{0x01, 0x00};
  EXPECT_TRUE(bus.write(0xAA, 0x00, word));
  EXPECT_TRUE(bus.write(0xAA, 0x01, word));
  EXPECT_TRUE(bus.write(0x16, 0x00, word));
  EXPECT_TRUE(bus.write(0xAA, 0x00, word));
  EXPECT_EQ(kernel.calls,
            (Strings{"funcs", "slave 0x55", "smbus write word 00 0001", "smbus write word 01 0001",
                     "slave 0x0b", "smbus write word 00 0001", "slave 0x55", "smbus write word 00 0001"}));
}

TEST(LinuxI2cBus, ReadsOfOtherLengthsNeedBlockReadsOnTheSmbusPath) {
  test::FakeI2cKernel kernel;
  // Takes out the block read bit alone, which still leaves an adapter that opens.
  kernel.functions = kSmbusOnly & ~static_cast<unsigned long>(I2C_FUNC_SMBUS_READ_I2C_BLOCK);
  const auto busOpened = drivers::LinuxI2cBus::open("/dev/i2c-1", false, {}, kernel);
  ASSERT_TRUE(busOpened) << busOpened.error().line;
  drivers::LinuxI2cBus& bus = **busOpened;
  ASSERT_TRUE(bus.present());
  std::array<std::uint8_t, 4> received{};
  // Four bytes fit neither a byte nor a word read, so the read is refused and not split up; the
  // two-byte read after it goes as a word. No reply is queued, as only the outcomes are looked at.
  EXPECT_FALSE(bus.read(0xAA, 0x14, received));
  std::array<std::uint8_t, 2> word{};
  EXPECT_TRUE(bus.read(0xAA, 0x14, word));
}

// --- Errors: every failed request fails the transfer, once, and leaves a read's bytes alone ---

struct ErrorCase {
  unsigned long functions;
  int error;
  const char* errorName;
  const char* meaning;  // what the one line said of it tells the operator
};

class Errors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, FailTheRequestWithoutRetrying) {
  const ErrorCase& c = GetParam();
  test::FakeI2cKernel kernel;
  kernel.functions = c.functions;
  // The request that carries the transfers on this path. The claim with I2C_SLAVE still succeeds,
  // so the failure comes from the transfer itself.
  const unsigned long request = c.functions == kPlainI2c ? I2C_RDWR : I2C_SMBUS;
  kernel.failures[request] = c.error;
  Strings said;
  const auto busOpened = drivers::LinuxI2cBus::open(
      "/dev/i2c-1", false, [&](std::string_view line) { said.emplace_back(line); }, kernel);
  ASSERT_TRUE(busOpened) << busOpened.error().line;
  drivers::LinuxI2cBus& bus = **busOpened;

  // Marks that a failed read must leave as they are: a caller never sees half an answer or zeros
  // in their place.
  std::array<std::uint8_t, 2> received{0x12, 0x34};
  EXPECT_FALSE(bus.read(0xAA, 0x14, received));
  EXPECT_EQ(received, (std::array<std::uint8_t, 2>{0x12, 0x34}));
  const Bytes word{0x21, 0x00};
  EXPECT_FALSE(bus.write(0xAA, 0x00, word));
  // The third transfer goes to the ROM-mode address for a reason: silence at the normal address
  // alone, such as ETIMEDOUT, is held back until that address has been asked too. Without it the
  // line expected below would not be said for those errors.
  EXPECT_FALSE(bus.write(0x16, 0x04, block32()));
  EXPECT_EQ(bus.failureReason(), c.errorName);
  // Three transfers, three requests: nothing is tried twice.
  const auto requests = std::count_if(kernel.calls.begin(), kernel.calls.end(), [](const std::string& call) {
    return call.starts_with("rdwr") || call.starts_with("smbus");
  });
  EXPECT_EQ(requests, 3);
  // Said once for the run, naming the adapter, the errno and what it means.
  ASSERT_EQ(said.size(), 1u);
  for (const char* part : {"/dev/i2c-1", c.errorName, c.meaning})
    EXPECT_NE(said[0].find(part), std::string::npos) << said[0];

  // An address that cannot be claimed fails the same way.
  test::FakeI2cKernel other;
  // A fresh fake, in which only the claim fails and a transfer would succeed.
  other.functions = c.functions;
  other.failures[I2C_SLAVE] = c.error;
  const auto refusedOpened = drivers::LinuxI2cBus::open("/dev/i2c-1", false, {}, other);
  ASSERT_TRUE(refusedOpened) << refusedOpened.error().line;
  drivers::LinuxI2cBus& refused = **refusedOpened;
  EXPECT_FALSE(refused.write(0xAA, 0x00, word));
  // The claim is the last call in the log: after a refusal nothing is sent, as on the SMBus path
  // it could reach the address claimed before.
  EXPECT_EQ(other.calls.back(), "slave 0x55");
}

// Crosses the two paths with eight errors, 16 cases in all. The 0 in each row of the table is a
// placeholder, replaced by the mask of the path when the case is added.
INSTANTIATE_TEST_SUITE_P(BothPaths, Errors, ::testing::ValuesIn([] {
                           std::vector<ErrorCase> cases;
                           for (unsigned long functions : {kPlainI2c, kSmbusOnly}) {
                             for (const ErrorCase& known : std::initializer_list<ErrorCase>{
                                      {0, ENXIO, "ENXIO", "the gauge did not answer"},
                                      {0, EREMOTEIO, "EREMOTEIO", "the gauge did not answer"},
                                      {0, EIO, "EIO", "a transfer failed with EIO (Input/output error)"},
                                      {0, ETIMEDOUT, "ETIMEDOUT", "the bus is stuck"},
                                      {0, EOPNOTSUPP, "EOPNOTSUPP", "the adapter cannot do this transfer"},
                                      {0, EINVAL, "EINVAL", "the adapter cannot do this transfer"},
                                      {0, ENODEV, "ENODEV", "or the adapter was unplugged"},
                                      {0, ESHUTDOWN, "ESHUTDOWN",
                                       "the adapter was unplugged or is suspended"}}) {
                               cases.push_back({functions, known.error, known.errorName, known.meaning});
                             }
                           }
                           return cases;
                         }()),
                         [](const auto& test) {
                           std::string name = test.param.errorName;
                           // Test names may hold only letters, digits and underscores. The prefix
                           // is put on after this filter, which would take its underscore out; it
                           // also keeps the names of the two paths apart, as in I2c_EIO and
                           // Smbus_EIO.
                           std::erase_if(name,
                                         [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
                           return std::string(test.param.functions == kPlainI2c ? "I2c_" : "Smbus_") + name;
                         });

// A USB adapter pulled out fails the transfers under way with its driver's own errors; its node
// gone says what happened. Pulled out at rest, it is found gone before the next transfer. Either
// way it stays out for the run: the logic then meets an adapter that does not open.
TEST(LinuxI2cBus, AnAdapterWhoseNodeIsGoneWasUnpluggedAndStaysOut) {
  for (const bool duringATransfer : {true, false}) {
    test::FakeI2cKernel kernel;
    kernel.functions = kPlainI2c;
    Strings said;
    const auto busOpened = drivers::LinuxI2cBus::open(
        "/dev/i2c-4", false, [&](std::string_view line) { said.emplace_back(line); }, kernel);
    ASSERT_TRUE(busOpened) << busOpened.error().line;
    drivers::LinuxI2cBus& bus = **busOpened;
    ASSERT_TRUE(bus.present());
    // Set only now: open() makes the same status call and would have refused the adapter.
    kernel.statusResult = -ENOENT;
    std::array<std::uint8_t, 2> received{};
    if (duringATransfer) {
      // Two transfers fail with different errors, yet one line is expected, and it names the
      // first: EIO, "Input/output error". The later ETIMEDOUT adds nothing once the adapter is
      // known to be out.
      kernel.failures[I2C_RDWR] = EIO;
      EXPECT_FALSE(bus.read(0xAA, 0x14, received));
      kernel.failures[I2C_RDWR] = ETIMEDOUT;
      EXPECT_FALSE(bus.read(0xAA, 0x14, received));
    }
    // At rest this call is what finds the node gone and says so. After a failed transfer that has
    // been said already, and asking again must not repeat it.
    EXPECT_FALSE(bus.present());
    // The same node made again for another adapter does not bring this one back.
    kernel.statusResult = 0;
    // The status call would succeed again here, so the answer has to come from what the bus
    // remembers.
    EXPECT_FALSE(bus.present());
    EXPECT_EQ(said,
              (Strings{duringATransfer ? "/dev/i2c-4: the adapter was unplugged (a transfer failed: "
                                         "Input/output error, and /dev/i2c-4 is gone)"
                                       : "/dev/i2c-4: the adapter was unplugged (/dev/i2c-4 is gone)"}));
  }
}

// A gauge in ROM mode does not answer at its normal address: once its ROM-mode address answers,
// that silence is said as what it means, never as a stuck bus; silent at both, it is the fault said.
TEST(LinuxI2cBus, SilenceAtTheNormalAddressIsSaidAsWhatItMeans) {
  for (const bool inRomMode : {true, false}) {
    SCOPED_TRACE(inRomMode ? "in ROM mode" : "silent at both addresses");
    test::FakeI2cKernel kernel;
    kernel.functions = kPlainI2c;
    Strings said;
    const auto busOpened = drivers::LinuxI2cBus::open(
        "/dev/i2c-1", false, [&](std::string_view line) { said.emplace_back(line); }, kernel);
    ASSERT_TRUE(busOpened) << busOpened.error().line;
    drivers::LinuxI2cBus& bus = **busOpened;
    std::array<std::uint8_t, 2> received{};
    // I2C_SLAVE keeps succeeding, as claiming an address sends nothing to the chip; only the
    // transfers time out.
    kernel.failures[I2C_RDWR] = ETIMEDOUT;
    EXPECT_FALSE(bus.read(0xAA, 0x14, received));
    EXPECT_FALSE(bus.write(0xAA, 0x00, Bytes{0x02, 0x00}));
    EXPECT_TRUE(said.empty()) << "said before the ROM-mode address was asked";
    // In ROM mode the next transfer gets through; otherwise it times out as the ones before it
    // did.
    if (inRomMode) kernel.failures.erase(I2C_RDWR);
    kernel.reply({0x00, 0x00});
    // This read settles the meaning of the silence: an answer at 0x16 makes it ROM mode, a failure
    // makes it a fault of the bus. The line held back so far is said here.
    EXPECT_EQ(bus.read(0x16, 0x66, received), inRomMode);
    if (inRomMode) {
      // Silent again at the normal address until the exit, then answering: nothing more to say.
      kernel.failures[I2C_RDWR] = ETIMEDOUT;
      EXPECT_FALSE(bus.read(0xAA, 0x00, received));
      kernel.failures.erase(I2C_RDWR);
      kernel.reply({0x01, 0x30});
      EXPECT_TRUE(bus.read(0xAA, 0x00, received));
    }
    // Exactly one line either way. The text of the fault is taken from transferFailureText(), so
    // this test pins when it is said and leaves the wording to that function.
    EXPECT_EQ(said,
              (Strings{inRomMode ? "/dev/i2c-1: no answer at the normal address: the battery is in ROM mode"
                                 : drivers::transferFailureText("/dev/i2c-1", ETIMEDOUT, false)}));
  }
}

// --- An address a kernel driver holds ---

TEST(LinuxI2cBus, AnAddressHeldByAKernelDriverIsRefusedWithHowToReleaseIt) {
  test::FakeI2cKernel kernel;
  kernel.functions = kPlainI2c;
  kernel.failures[I2C_SLAVE] = EBUSY;
  Strings reports;
  const auto busOpened = drivers::LinuxI2cBus::open(
      "/dev/i2c-3", false, [&](std::string_view line) { reports.emplace_back(line); }, kernel);
  ASSERT_TRUE(busOpened) << busOpened.error().line;
  drivers::LinuxI2cBus& bus = **busOpened;
  std::array<std::uint8_t, 2> received{};
  EXPECT_FALSE(bus.read(0xAA, 0x14, received));
  EXPECT_FALSE(bus.read(0xAA, 0x14, received));
  // A refused claim is not remembered as made: the second read asks again, so it could succeed
  // once the address has been released. No transfer follows either refusal.
  EXPECT_EQ(kernel.calls, (Strings{"funcs", "slave 0x55", "slave 0x55"}));
  // Two refusals, one report: the hint is not repeated for each transfer.
  ASSERT_EQ(reports.size(), 1u);
  // The driver's path is put together from the adapter's number in its name and the 7-bit address
  // in four hex digits: i2c-3 and 0x55 give 3-0055. The address is named in both forms, 0x55 and
  // 0xaa.
  for (const char* part : {"/dev/i2c-3", "address 0x55 (0xaa)", "kernel driver",
                           "/sys/bus/i2c/devices/3-0055/driver/unbind", "--i2c-force"}) {
    EXPECT_NE(reports[0].find(part), std::string::npos) << part;
  }
}

TEST(LinuxI2cBus, TheReleaseHintFollowsALinkToTheAdapter) {
  test::TempDir folder;
  // Real files, since the link is followed on the file system; that i2c-7 is a plain file does not
  // matter, because the fake answers for the kind of node.
  std::ofstream(folder.path() / "i2c-7").put('\n');
  // The link's own name has no number in it, so the 7 in the expected path can only come from its
  // target.
  std::filesystem::create_symlink(folder.path() / "i2c-7", folder.path() / "gauge-bus");
  test::FakeI2cKernel kernel;
  kernel.functions = kSmbusOnly;
  kernel.failures[I2C_SLAVE] = EBUSY;
  std::string report;
  const auto busOpened = drivers::LinuxI2cBus::open(
      folder.path() / "gauge-bus", false, [&](std::string_view line) { report = line; }, kernel);
  ASSERT_TRUE(busOpened) << busOpened.error().line;
  drivers::LinuxI2cBus& bus = **busOpened;
  std::array<std::uint8_t, 2> received{};
  EXPECT_FALSE(bus.read(0x16, 0x00, received));
  // 0x16 >> 1 = 0x0b, so the device is 7-000b.
  EXPECT_NE(report.find("/sys/bus/i2c/devices/7-000b/driver/unbind"), std::string::npos) << report;
}

TEST(LinuxI2cBus, ForceClaimsTheAddressAnyway) {
  test::FakeI2cKernel kernel;
  kernel.functions = kPlainI2c;
  // Only I2C_SLAVE fails. Forcing uses another request, I2C_SLAVE_FORCE, which the fake lets
  // through.
  kernel.failures[I2C_SLAVE] = EBUSY;
  const auto busOpened = drivers::LinuxI2cBus::open("/dev/i2c-3", true, {}, kernel);
  ASSERT_TRUE(busOpened) << busOpened.error().line;
  drivers::LinuxI2cBus& bus = **busOpened;
  kernel.reply({0x01, 0x02});
  std::array<std::uint8_t, 2> received{};
  EXPECT_TRUE(bus.read(0xAA, 0x14, received));
  // The forced claim is the only one: the ordinary claim is not tried before it.
  EXPECT_EQ(kernel.calls, (Strings{"funcs", "slave-force 0x55", "rdwr w55:14 r55:2"}));
}

// --- Behind "O2C1:", under the bus transfers ---

class BehindTheDriver : public ::testing::TestWithParam<unsigned long> {};

TEST_P(BehindTheDriver, ANegativeCurrentReadsAsTheGaugeReportsIt) {
  test::HostFixture host;
  test::FakeI2cKernel kernel;
  kernel.functions = GetParam();
  const auto busOpened = drivers::LinuxI2cBus::open("/dev/i2c-1", false, {}, kernel);
  ASSERT_TRUE(busOpened) << busOpened.error().line;
  drivers::LinuxI2cBus& bus = **busOpened;
  drivers::I2cDriver driver{bus};
  host.devices.add(u"O2C1:", driver);

  // Low byte first this is 0xFFF6, which as a signed 16-bit number is 65526 - 65536 = -10; taken
  // as unsigned it would read 65526.
  kernel.reply({0xF6, 0xFF});
  EXPECT_EQ(ReadChargingCurrent(), -10);
  // The last call shows that the value came over the path under test and took a single two-byte
  // read.
  EXPECT_EQ(kernel.calls.back(), GetParam() == kPlainI2c ? "rdwr w55:14 r55:2" : "smbus read word 14");
  EXPECT_TRUE(host.boxes.boxes().empty());
}

// --check on a real adapter: the three reads of a healthy gauge, and nothing sent at its ROM-mode address.
TEST_P(BehindTheDriver, ACheckThroughTheAdapterOnlyReads) {
  test::HostFixture host;
  std::filesystem::create_directories(host.folder.path() / "DFI");
  std::ofstream(host.folder.path() / "DFI" / "QOV_R5_FW130_MP.dfi", std::ios::binary)
      << std::string(1024, '\x5a');
  test::FakeI2cKernel kernel;
  kernel.functions = GetParam();
  const auto busOpened = drivers::LinuxI2cBus::open("/dev/i2c-1", false, {}, kernel);
  ASSERT_TRUE(busOpened) << busOpened.error().line;
  drivers::LinuxI2cBus& bus = **busOpened;
  // Replies are handed out in the order they were queued, so these three follow the order in which
  // the check reads.
  kernel.reply({0x1E, 0x00});  // 30 mA
  kernel.reply({0x30, 0x01});  // the version, first byte high
  kernel.reply({0x01, 0x00});  // Impedance Track running

  // The check is given the bus itself; this test registers no driver under "O2C1:".
  const auto found = app::checkGauge(bus, host.root, true);
  EXPECT_EQ(found.current, 30);
  // The two values differ in byte order: 1E 00 is the current 0x001E = 30, low byte first, while
  // 30 01 is the version 0x3001 and not 0x0130.
  EXPECT_EQ(found.version, 0x3001);
  EXPECT_EQ(found.impedanceTrackRunning, true);
  EXPECT_FALSE(found.romMode.has_value()) << "the ROM status was asked of a gauge that answered";
  // The message is evaluated only when the check fails, so front() is not called on an empty list
  // of reasons.
  EXPECT_TRUE(found.canStart()) << found.reasons.front();
  // The adapter asked what it supports, claimed 0x55 once, then the current, two subcommands, two answers.
  ASSERT_EQ(kernel.calls.size(), 7u);
  EXPECT_EQ(kernel.calls[1], "slave 0x55");
  EXPECT_TRUE(host.boxes.boxes().empty());
}

// The bus faults stand in front of a real adapter as they do in front of the emulated gauge: a
// failed request never reaches the kernel, and an absent driver cannot be opened.
TEST_P(BehindTheDriver, BusFaultsWorkOverTheAdapter) {
  test::HostFixture host;
  test::FakeI2cKernel kernel;
  kernel.functions = GetParam();
  const auto busOpened = drivers::LinuxI2cBus::open("/dev/i2c-1", false, {}, kernel);
  ASSERT_TRUE(busOpened) << busOpened.error().line;
  drivers::LinuxI2cBus& bus = **busOpened;
  drivers::BusFaults faults;
  // Requests are counted from 1: the second fails alone and the third gets through, then the
  // fourth and all later ones fail.
  faults.failRequests = {2};
  faults.failFromRequest = 4;
  drivers::FaultyBus faulty(bus, faults);
  drivers::I2cDriver driver{faulty};
  host.devices.add(u"O2C1:", driver);

  std::vector<bool> delivered;
  for (int request = 1; request <= 5; ++request) {
    // Queued for every request, though only the first and third reach the kernel and take one. The
    // replies are all alike, so those left over do not change what a later read receives.
    kernel.reply({0x1E, 0x00});
    int current = 0;
    // The result says whether the value was delivered; the value itself is not looked at here.
    delivered.push_back(MeasureChargingCurrent(&current) != 0);
  }
  EXPECT_EQ(delivered, (std::vector<bool>{true, false, true, false, false}));
  // What it supports, the claim of 0x55, and the two reads that went through.
  EXPECT_EQ(kernel.calls.size(), 4u);

  drivers::BusFaults absent;
  absent.driverAbsent = true;
  drivers::FaultyBus missing(bus, absent);
  drivers::I2cDriver missingDriver{missing};
  // The same name again, so that from here on the gauge functions meet the driver that cannot be
  // opened.
  host.devices.add(u"O2C1:", missingDriver);
  // Drops whatever the failed requests above put up, so that the comparison below sees the box of
  // the failed open alone.
  host.boxes.clear();
  // A failed read gives 0, which is also a possible current; the message box is what tells the two
  // apart.
  EXPECT_EQ(ReadChargingCurrent(), 0);
  EXPECT_EQ(host.boxes.texts(), std::vector<std::u16string>{u" I2C_Read Open Handle Fail   "});
}

// Each of the three tests above runs once for each path, with the function mask as its parameter.
INSTANTIATE_TEST_SUITE_P(BothPaths, BehindTheDriver, ::testing::Values(kPlainI2c, kSmbusOnly),
                         [](const auto& test) {
                           return std::string(test.param == kPlainI2c ? "I2c" : "Smbus");
                         });

}  // namespace
