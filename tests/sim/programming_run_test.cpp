#include <gtest/gtest.h>

#include <sstream>

#include "drivers/bus_log.h"
#include "gauge/full_access_key.h"
#include "tests/sim/sim_rig.h"
#include "update/update.h"

namespace {

using test::SimRig;

// The programming and confirmation runs against the emulated gauge, the bus log in front of it.
class ProgrammingRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.gauge) << rig.error;
    rig.host.devices.add(u"O2C1:", loggedDriver);
    g_fullAccessKey = {test::kKeyFirst, test::kKeySecond};
    g_fullAccessKeySet = true;
    std::filesystem::create_directories(rig.host.folder.path() / "DFI");
    const auto bytes = test::sampleImage();
    test::writeText(rig.host.folder.path() / "DFI" / "QOV_R5_FW130_MP.dfi",
                    std::string(bytes.begin(), bytes.end()));
  }
  void TearDown() override {
    g_fullAccessKeySet = false;
    g_fullAccessKey = {0, 0};
  }

  SimRig rig;
  std::ostringstream busLog;
  drivers::BusLog log{*rig.gauge, busLog};
  drivers::I2cDriver loggedDriver{log};
};

TEST_F(ProgrammingRun, ProgramsTheImageEnablesImpedanceTrackAndNeverLogsTheKey) {
  DownloadDFI();
  CheckDFIResult();

  EXPECT_EQ(rig.host.boxes.texts(), std::vector<std::u16string>{u"Battery DFI update success !"});
  const auto image = test::sampleImage();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), rig.gauge->dataFlash().begin()));
  EXPECT_FALSE(rig.gauge->romMode());
  EXPECT_TRUE(rig.gauge->itRunning());

  const std::string text = busLog.str();
  EXPECT_EQ(text.rfind("w3@0x55 0x00 0x02 0x00\nw1@0x55 0x00 r2 -> 0x30 0x01\n", 0), 0u) << text;
  EXPECT_NE(text.find("w3@0x55 0x00 ****\nw3@0x55 0x00 ****\nw3@0x55 0x00 0x00 0x0f\n"), std::string::npos);
  for (const char* form : {"0x34 0x12", "0x12 0x34", "1234", "0x78 0x56", "0x56 0x78", "5678"}) {
    EXPECT_EQ(text.find(form), std::string::npos) << form;
  }
}

}  // namespace
