#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>

#include "drivers/sim/state_file_writer.h"
#include "tests/reliability/child_process.h"
#include "tests/reliability/scripted_run.h"
#include "tests/reliability/watchdog.h"

namespace {

using test::Image;
using test::ScriptedRun;

constexpr int kPowerCut = 137;
constexpr const char* kNoDownload = "DFI Downdload failed!\r\nPlease download again!";

// The request number (from 1) of the `nth` transfer of a bus log sent as `line`.
std::uint64_t requestOf(const std::vector<std::string>& log, const std::string& line, int nth = 1) {
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i] == line && --nth == 0) return i + 1;
  }
  ADD_FAILURE() << "no " << line << " in the healthy run";
  return 0;
}

std::uint64_t lastRequestOf(const std::vector<std::string>& log, const std::string& line) {
  const auto it = std::find(log.rbegin(), log.rend(), line);
  EXPECT_NE(it, log.rend()) << "no " << line << " in the healthy run";
  return static_cast<std::uint64_t>(log.rend() - it);
}

const std::vector<std::string>& healthyBusLog() {
  static const std::vector<std::string> log = [] {
    ScriptedRun healthy(test::fastScratchBase());
    healthy.run();
    return healthy.busLog();
  }();
  return log;
}

// The data flash the gauge held before the update: an earlier image.
const Image& earlierFlash() {
  static const Image flash = test::sampleImage(7);
  return flash;
}

Image erased() { return Image(1024, 0xFF); }

Image rowsWritten(int rows) {
  Image flash = erased();
  const Image image = test::image130();
  std::copy_n(image.begin(), rows * 32, flash.begin());
  return flash;
}

struct PowerCut {
  const char* name;
  std::uint64_t (*request)(const std::vector<std::string>& log);
  bool romMode;
  Image flash;
  bool okMarker;
};

void PrintTo(const PowerCut& cut, std::ostream* out) { *out << cut.name; }

class PowerLoss : public ::testing::TestWithParam<PowerCut> {};

// The tool's process dies at the request, as on a power cut; the gauge keeps what it had.
TEST_P(PowerLoss, LeavesAWholeTruthfulStateAndTheNextRunFailsClearly) {
  const PowerCut& cut = GetParam();
  const std::uint64_t abortAt = cut.request(healthyBusLog());
  ASSERT_GT(abortAt, 0u);

  ScriptedRun run(test::fastScratchBase());
  std::copy(earlierFlash().begin(), earlierFlash().end(), run.state.dataFlash.begin());
  run.state.faults.abortAtRequest = abortAt;
  run.writeState();
  int status = 0;
  {
    const test::Watchdog watchdog(cut.name, std::chrono::seconds(60));
    status = test::runChild(BDU_TOOL, run.arguments(), {"HOME=" + run.folder().string()},
                            run.folder() / "out.txt", run.folder() / "err.txt");
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kPowerCut) << "wait status " << status;

  std::string error;
  auto state = run.stateAfter(error);
  ASSERT_TRUE(state) << error;
  EXPECT_EQ(state->romMode, cut.romMode);
  EXPECT_EQ(Image(state->dataFlash.begin(), state->dataFlash.end()), cut.flash);
  for (const auto& entry : std::filesystem::directory_iterator(run.folder()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "left behind: " << entry.path();
  EXPECT_EQ(run.markerExists(true), cut.okMarker);
  EXPECT_FALSE(run.markerExists(false));

  // Power is back: the same gauge, no fault any more.
  state->faults.abortAtRequest.reset();
  ASSERT_TRUE(drivers::sim::writeStateFile(run.statePath(), *state, error)) << error;
  const auto again = run.runExactly(run.arguments());
  const auto boxes = run.report()["boxes"];
  ASSERT_FALSE(boxes.empty()) << again.out;
  const auto after = run.stateAfter(error);
  ASSERT_TRUE(after) << error;
  if (cut.romMode) {
    // A gauge in ROM mode does not answer at its normal address: no version, nothing touched.
    EXPECT_EQ(again.status, 1);
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[boxes.size() - 2]["text"], " This is not correct FW ");
    EXPECT_EQ(boxes.back()["text"], kNoDownload);
    EXPECT_FALSE(run.markerExists(true) || run.markerExists(false));
    EXPECT_TRUE(after->romMode);
    EXPECT_EQ(Image(after->dataFlash.begin(), after->dataFlash.end()), cut.flash);
  } else {
    // Cut after the exit: the gauge is whole again and a new run updates it.
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_TRUE(test::endedInSuccess(run.report()));
    EXPECT_EQ(Image(after->dataFlash.begin(), after->dataFlash.end()), test::image130());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, PowerLoss,
    ::testing::Values(
        PowerCut{"during_the_erase", [](const auto& log) { return requestOf(log, "w2@0x0b 0x65 0x01"); },
                 true, earlierFlash(), false},
        PowerCut{"after_the_erase", [](const auto& log) { return requestOf(log, "w2@0x0b 0x65 0x01") + 1; },
                 true, erased(), false},
        PowerCut{"at_row_5",
                 [](const auto& log) {
                   const auto start = requestOf(log, "w2@0x0b 0x01 0x05");
                   return start + 1;  // the row's block write
                 },
                 true, rowsWritten(5), false},
        PowerCut{"during_the_exit", [](const auto& log) { return lastRequestOf(log, "w2@0x0b 0x65 0x00"); },
                 true, rowsWritten(32), false},
        PowerCut{"during_the_confirmation",
                 [](const auto& log) { return requestOf(log, "w3@0x55 0x00 0x21 0x00"); }, false,
                 rowsWritten(32), true}),
    [](const auto& cutInfo) { return std::string(cutInfo.param.name); });

}  // namespace
