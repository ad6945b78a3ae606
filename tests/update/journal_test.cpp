#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/gauge_rig.h"
#include "tests/support/immutable.h"
#include "update/update.h"

namespace {

using nlohmann::json;
using test::GaugeRig;
using test::sampleImage;

// Request numbers of a programming run: the version query, the key's two words, the ROM-mode
// subcommand, the erase, six requests per row, then the three writes of the exit.
constexpr std::uint64_t kFirstKeyWord = 3;
constexpr std::uint64_t kRomModeSubcommand = 5;
constexpr std::uint64_t kLastExitWrite = 206;

// What "\DFI\Interrupted\" holds, by kind: "tmp", "rec", or "" when nothing.
std::string journal(const GaugeRig& rig) {
  std::string kinds;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(rig.dfiPath("Interrupted"), ignored))
    kinds += (kinds.empty() ? "" : " ") + entry.path().extension().string().substr(1);
  return kinds;
}

void writeImages(GaugeRig& rig) {
  rig.writeDfiFile("QOV_R5_FW127_DV3.dfi", sampleImage(127));
  rig.writeDfiFile("QOV_R5_FW130_MP.dfi", sampleImage(130));
}

// Before the key the record is a temporary one, which stands for no battery; from just before the
// ROM-mode subcommand until the exit it is in place, whether or not the gauge acknowledged the
// subcommand (an acknowledgement at 0xAA proves nothing); then it is gone.
TEST(Journal, TheRecordIsInPlaceFromJustBeforeTheSubcommandUntilTheExit) {
  struct Case {
    const char* name;
    json faults;
  };
  const std::vector<Case> cases = {
      {"healthy", json::object()},
      {"subcommand unacknowledged", {{"unacknowledged_requests", {kRomModeSubcommand}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GaugeRig rig(json{{"faults", c.faults}});
    writeImages(rig);
    std::vector<std::string> seen(kLastExitWrite + 1);
    for (std::uint64_t request = kFirstKeyWord; request <= kLastExitWrite; ++request)
      rig.beforeRequest(request, [&rig, &seen, request] { seen[request] = journal(rig); });
    rig.runInDialog([](host::Dialog&) { DownloadDFI(); });

    ASSERT_EQ(sampleImage(130), test::Image(rig.gauge().dataFlash().begin(), rig.gauge().dataFlash().end()));
    for (std::uint64_t request = kFirstKeyWord; request <= kLastExitWrite; ++request)
      EXPECT_EQ(seen[request], request < kRomModeSubcommand ? "tmp" : "rec") << "before request " << request;
    EXPECT_EQ(journal(rig), "");
  }
}

// An exit whose acknowledgement was lost leaves the record; the confirmation's first answer at the
// normal address shows the gauge out of ROM mode, and the record goes.
TEST(Journal, TheRecordGoesOnceTheGaugeAnswersAtItsNormalAddress) {
  GaugeRig rig(json{{"faults", {{"unacknowledged_requests", {kLastExitWrite}}}}});
  writeImages(rig);
  std::string afterProgramming;
  rig.runInDialog([&](host::Dialog&) {
    DownloadDFI();
    afterProgramming = journal(rig);
    CheckDFIResult();
  });
  EXPECT_EQ(afterProgramming, "rec");
  EXPECT_EQ(journal(rig), "");
  EXPECT_EQ(rig.boxTexts(), std::vector<std::u16string>{u"Battery DFI update success !"});
}

// A run killed between its temporary record and ROM mode leaves a temporary file; the next run
// removes it before anything else.
TEST(Journal, TemporaryRecordsOfKilledRunsAreRemovedAtTheNextStart) {
  GaugeRig rig;
  writeImages(rig);
  std::filesystem::create_directories(rig.dfiPath("Interrupted"));
  rig.writeDfiFile("Interrupted/20240101T000000000-1-1.tmp", sampleImage(5, 100));
  std::string atFirstRequest;
  rig.beforeRequest(1, [&] { atFirstRequest = journal(rig); });
  rig.runInDialog([](host::Dialog&) { DownloadDFI(); });
  EXPECT_EQ(atFirstRequest, "");
  EXPECT_EQ(journal(rig), "");
}

// A record that cannot be put in place keeps the subcommand from being sent, as if the bus had
// failed it: the battery stays in its normal mode, the run ends with its own boxes, and no record
// is left (a temporary one stands for nothing, and the next run removes it).
TEST(Journal, WithoutARecordInPlaceTheSubcommandIsNotSent) {
  GaugeRig rig;
  writeImages(rig);
  std::filesystem::create_directories(rig.dfiPath("Interrupted"));
  std::optional<test::Immutable> stuck;
  rig.beforeRequest(kRomModeSubcommand - 1, [&] { stuck.emplace(rig.dfiPath("Interrupted")); });
  rig.runInDialog([](host::Dialog&) { DownloadDFI(); });
  if (!stuck->set()) GTEST_SKIP() << stuck->refusal();
  stuck.reset();
  EXPECT_TRUE(g_dfiRun.recordNotPlaced);
  EXPECT_FALSE(g_dfiRun.romModeAsked);
  EXPECT_EQ(rig.busLog().find("w3@0x55 0x00 0x00 0x0f"), std::string::npos) << rig.busLog();
  EXPECT_FALSE(rig.gauge().romMode());
  EXPECT_EQ(test::Image(1024, 0xFF),
            test::Image(rig.gauge().dataFlash().begin(), rig.gauge().dataFlash().end()));
  EXPECT_EQ(rig.boxTexts(), (std::vector<std::u16string>{
                                u"Flash could not be erased. Data Flash Image programming is aborted.",
                                u" Download FAIL! "}));
  EXPECT_EQ(journal(rig).find("rec"), std::string::npos) << journal(rig);
}

}  // namespace
