#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/gauge_rig.h"
#include "tests/update/event_transcript.h"
#include "ui/resource.h"
#include "update/update.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

struct Run {
  std::string name;
  json gauge;
  std::vector<std::u16string> boxes;
  // What the logic concluded and the error that stopped it, which the host reports without
  // reading the boxes.
  DfiOutcome outcome;
  std::u16string firstError = u"";
  DfiStop stop = DFI_STOP_NONE;
};

void PrintTo(const Run& run, std::ostream* out) { *out << run.name; }

class Transcript : public ::testing::TestWithParam<Run> {};

// Everything a whole update asks of the platform, in order: from the first readout and the tap
// through the key, ROM mode, the erase, the rows and the exit to the confirmation and Done.
// BDU_UPDATE_GOLDEN=1 writes the transcripts anew; read the difference before committing them.
TEST_P(Transcript, AWholeUpdateDoesExactlyThis) {
  const std::filesystem::path golden = std::filesystem::path(BDU_GOLDEN_DIR) / (GetParam().name + ".log");
  test::GaugeRig rig(GetParam().gauge);
  rig.writeDfiFile("QOV_R5_FW130_MP.dfi", test::sampleImage(130));
  rig.script.at(3001ms, [](host::Dialog& dialog) {
    dialog.tap(IDC_DOWNLOAD_DFI);
    dialog.tap(IDOK);
  });
  test::EventTranscript transcript;
  rig.runWinMain();
  ASSERT_EQ(rig.boxTexts(), GetParam().boxes);
  EXPECT_EQ(g_dfiRun.outcome, GetParam().outcome);
  EXPECT_EQ(std::u16string(g_dfiRun.firstError != nullptr ? g_dfiRun.firstError : u""),
            GetParam().firstError);
  EXPECT_EQ(g_dfiRun.stop, GetParam().stop);

  if (std::getenv("BDU_UPDATE_GOLDEN") != nullptr) std::ofstream(golden) << transcript.text();
  std::ifstream in(golden);
  ASSERT_TRUE(in) << golden;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(transcript.text(), expected.str());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Transcript,
    ::testing::Values(
        Run{"successful-update", json::object(), {u"Battery DFI update success !"}, DFI_OUTCOME_SUCCESS},
        Run{"erase-fails-three-times",
            {{"faults", {{"erase_failures", 3}}}},
            {u"Flash could not be erased. Data Flash Image programming is aborted.", u" Download FAIL! ",
             u"DFI Downdload failed!\r\nPlease download again!"},
            DFI_OUTCOME_NOT_PROGRAMMED,
            u"Flash could not be erased. Data Flash Image programming is aborted.",
            DFI_STOP_ERASE_FAILED},
        Run{"row-5-refused",
            {{"faults", {{"refuse_rows", {5}}}}},
            {u" Can't write data correctly!  ", u" Download FAIL! ",
             u"DFI Downdload failed!\r\nPlease download again!"},
            DFI_OUTCOME_NOT_PROGRAMMED,
            u" Can't write data correctly!  ",
            DFI_STOP_ROW_NOT_WRITTEN},
        Run{"impedance-track-on-second-attempt",
            {{"it_enable_delay_ms", 2000}},
            {u"Battery DFI update success !!"},
            DFI_OUTCOME_SUCCESS_SECOND_ENABLE}),
    [](const auto& caseInfo) {
      std::string name = caseInfo.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace
