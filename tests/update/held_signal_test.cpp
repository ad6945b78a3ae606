// A termination signal that arrives inside ROM mode waits for the exit, and no box keeps it waiting.
#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>

#include "platform/linux/termination.h"
#include "tests/support/gauge_rig.h"
#include "update/update.h"

namespace {

bool readable(int fd) {
  pollfd wanted{fd, POLLIN, 0};
  return ::poll(&wanted, 1, 0) == 1;
}

TEST(HeldSignal, WaitsForTheRomModeExitThenEndsTheRunWithoutConfirming) {
  host::installTerminationHandling();
  host::forgetHeldSignal();
  test::GaugeRig rig(nlohmann::json{{"faults", {{"refuse_rows", {5}}}}});
  rig.writeDfiFile("QOV_R5_FW130_MP.dfi", test::sampleImage(130));
  // The operator is away; the signal comes while the first box waits in ROM mode.
  rig.host.boxes.onShow([](const host::MessageBoxRequest&, std::size_t) { std::raise(SIGTERM); });
  bool ended = false;
  rig.runInDialog([&ended](host::Dialog& dialog) {
    DownloadDFI();
    CheckDFIResult();
    ended = dialog.ended();
  });

  EXPECT_EQ(host::heldSignal(), SIGTERM);
  // What wakes a box's event loop stays set until the run is over.
  EXPECT_TRUE(readable(host::heldSignalWakeFd()));
  EXPECT_TRUE(ended);
  EXPECT_EQ(rig.boxTexts(), std::vector<std::u16string>{u" Can't write data correctly!  "});
  EXPECT_NE(rig.host.trace.text().find("box answered OK at once, a signal is held: [ERROR]  Download FAIL! "),
            std::string::npos);
  EXPECT_FALSE(rig.gauge().romMode());
  // No confirmation: Impedance Track is never enabled.
  EXPECT_EQ(rig.busLog().find("w3@0x55 0x00 0x21 0x00"), std::string::npos);
  host::forgetHeldSignal();
  EXPECT_FALSE(readable(host::heldSignalWakeFd()));
}

// The tool's own abort, even in ROM mode, is a fault it cannot carry on from.
TEST(HeldSignalDeathTest, AFaultOfTheToolsOwnStillEndsIt) {
  EXPECT_EXIT(
      {
        host::installTerminationHandling();
        host::holdTermination(true);
        std::raise(SIGABRT);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
