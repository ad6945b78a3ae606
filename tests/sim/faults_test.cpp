/*
 * Checks the faults that a simulated gauge's JSON state can ask for, each through a rig built from
 * such a text. Some faults are tied to the number of a request, counted from 1, so a test must
 * know how many requests its earlier steps used; others are tied to erases or to flash rows. The
 * tests look both at what the caller is told and at what the gauge then holds, because the two can
 * differ. The last one lets a child process die in mid-row and reads the state file it left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "drivers/sim/state_file_reader.h"
#include "tests/sim/sim_rig.h"

namespace {

using test::SimRig;

// Two hex digits for each byte. All zeros differ from the 0xFF an erase leaves, so a single byte
// shows whether an erase took place.
std::string zeroFlash() { return std::string(2 * DATA_FLASH_SIZE, '0'); }

struct RequestFaultCase {
  const char* faults;
  std::vector<bool> answered;  // per request, numbered from 1
};

// Each `control()` stands for one request, so its place in the loop is its number. Faults can be
// combined: with request 1 listed and failure from request 5 on, requests 2 to 4 still succeed. A
// null `abort_at_request` aborts nothing, and an unplugged adapter stays gone, failing its request
// and the later ones.
TEST(SimFaults, RequestFaultsFailTheirRequests) {
  const std::vector<RequestFaultCase> cases = {
      {R"({})", {true, true, true, true, true}},
      {R"({"refuse_requests": true})", {false, false, false, false, false}},
      {R"({"driver_absent": true})", {false, false, false, false, false}},
      {R"({"fail_requests": [2, 4]})", {true, false, true, false, true}},
      {R"({"fail_from_request": 3})", {true, true, false, false, false}},
      {R"({"fail_requests": [1], "fail_from_request": 5, "abort_at_request": null})",
       {false, true, true, true, false}},
      {R"({"unplug_at_request": 2})", {true, false, false, false, false}},
  };
  for (const auto& c : cases) {
    SimRig rig(std::string(R"({"faults": )") + c.faults + "}");
    ASSERT_TRUE(rig.gauge) << rig.error;
    std::vector<bool> answered;
    for (std::size_t i = 0; i < c.answered.size(); ++i) answered.push_back(rig.control().has_value());
    EXPECT_EQ(answered, c.answered) << c.faults;
  }
}

TEST(SimFaults, AnUnacknowledgedWriteReachesTheGaugeYetFails) {
  SimRig rig(R"({"faults": {"unacknowledged_requests": [3]}})");
  ASSERT_TRUE(rig.gauge) << rig.error;
  // The two key writes use up requests 1 and 2, which makes the ROM-mode subcommand below request
  // 3, the one left unacknowledged.
  I2C_Write(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, test::kKeyFirst, 2, false);
  I2C_Write(GAUGE_ADDR_NORMAL, GAUGE_REG_CONTROL, test::kKeySecond, 2, false);
  EXPECT_FALSE(rig.send(SUBCMD_ROM_MODE));
  EXPECT_TRUE(rig.gauge->romMode()) << "the ROM-mode subcommand did not reach it";
  EXPECT_FALSE(rig.send(SUBCMD_FW_VERSION)) << "a gauge in ROM mode answers nothing at 0xAA";
  EXPECT_TRUE(rig.romStatus().has_value()) << "the next requests are acknowledged again";
}

TEST(SimFaults, AbsentDriverCannotBeOpened) {
  SimRig rig(R"({"faults": {"driver_absent": true}})");
  ASSERT_TRUE(rig.gauge) << rig.error;
  EXPECT_FALSE(rig.faults->present());
  EXPECT_FALSE(rig.control());
  EXPECT_EQ(rig.host.boxes.texts(), std::vector<std::u16string>{u" I2C_Read Open Handle Fail   "});
}

// The adapter is present until the request that unplugs it is made: request 1 succeeds and leaves
// it present, request 2 fails and takes it away.
TEST(SimFaults, AnAdapterPulledOutOpensNoMore) {
  SimRig rig(R"({"faults": {"unplug_at_request": 2}})");
  ASSERT_TRUE(rig.gauge) << rig.error;
  EXPECT_TRUE(rig.control());
  EXPECT_TRUE(rig.faults->present());
  EXPECT_FALSE(rig.control());
  EXPECT_FALSE(rig.faults->present());
}

TEST(SimFaults, FirstErasesFailThenOneSucceeds) {
  SimRig rig(R"({"faults": {"erase_failures": 2}, "data_flash": ")" + zeroFlash() + R"("})");
  ASSERT_TRUE(rig.gauge) << rig.error;
  rig.enterRom();
  EXPECT_NE(rig.erase(), 0);
  EXPECT_NE(rig.erase(), 0);
  // The flash must still hold its zeros after two refused erases; only the third, successful one
  // turns them into 0xFF.
  EXPECT_EQ(rig.gauge->dataFlash()[0], 0x00) << "a refused erase erased";
  EXPECT_EQ(rig.erase(), 0);
  EXPECT_EQ(rig.gauge->dataFlash()[0], 0xFF);
}

TEST(SimFaults, RefusedRowsAreNotWritten) {
  SimRig rig(R"({"faults": {"refuse_rows": [3, 31]}})");
  ASSERT_TRUE(rig.gauge) << rig.error;
  const auto image = test::sampleImage();
  rig.enterRom();
  // Clears the flash first, so that a refused row is left without the image's bytes and the
  // comparison below can tell it from a written one.
  rig.erase();
  for (int row = 0; row < DATA_FLASH_ROWS; ++row) {
    // Both refused rows are tried in their turn and the loop goes on after them, so rows 4 to 30
    // also show that one refusal does not spoil the rows after it.
    const bool refused = row == 3 || row == 31;
    const auto status = rig.writeRow(row, &image[row * DATA_FLASH_ROW_SIZE]);
    EXPECT_EQ(status != 0, refused) << "row " << row;
    const auto stored = rig.gauge->dataFlash().begin() + row * DATA_FLASH_ROW_SIZE;
    EXPECT_EQ(std::equal(stored, stored + DATA_FLASH_ROW_SIZE, image.begin() + row * DATA_FLASH_ROW_SIZE),
              !refused)
        << "row " << row;
  }
}

// A power cut in the middle of a row: the process dies before the request is served; the state
// file must be whole and hold the gauge as it was, in ROM mode with the rows written before.
TEST(SimFaults, AbortAtRequestEndsTheProcessAndLeavesAWholeStateFile) {
  // Rows 0 to 4 are complete when the process dies. The abort number adds the requests for
  // entering ROM mode, the erase and five full rows, then 3 more, which lands inside row 5.
  constexpr int kRowsDone = 5;
  // The block write of row 5 comes after its command and row number.
  const int abortAt = test::kEnterRomRequests + test::kEraseRequests + kRowsDone * test::kRowRequests + 3;
  SimRig rig(R"({"faults": {"abort_at_request": )" + std::to_string(abortAt) + "}}");
  ASSERT_TRUE(rig.gauge) << rig.error;
  const auto image = test::sampleImage();

  // The statement runs in a child process, so the death does not end the test program. Should the
  // abort not happen, `std::exit(0)` ends the child with a status other than the expected 137 and
  // the test fails.
  EXPECT_EXIT(
      {
        rig.enterRom();
        rig.erase();
        for (int row = 0; row < DATA_FLASH_ROWS; ++row) rig.writeRow(row, &image[row * DATA_FLASH_ROW_SIZE]);
        rig.exitRom();
        std::exit(0);
      },
      ::testing::ExitedWithCode(137), "");

  // Read from disk, because the child's requests did not change the gauge object in this process.
  const auto read = drivers::sim::readStateFile(rig.stateFile);
  ASSERT_TRUE(read) << read.error().line;
  const auto* state = &read->state;
  EXPECT_TRUE(state->romMode);
  // The first five rows must match the image and everything from row 5 on must be erased, although
  // the command and number of row 5 had already been sent.
  const auto split = kRowsDone * DATA_FLASH_ROW_SIZE;
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + split, state->dataFlash.begin()));
  EXPECT_TRUE(std::all_of(state->dataFlash.begin() + split, state->dataFlash.end(),
                          [](BYTE b) { return b == 0xFF; }));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.stateFolder.path()),
                          std::filesystem::directory_iterator()),
            2)
      << "a temporary file was left behind beside the JSON and its live file";
}

}  // namespace
