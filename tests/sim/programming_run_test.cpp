#include <gtest/gtest.h>

#include <sstream>

#include "app/run/wired_logic.h"
#include "drivers/bus_log.h"
#include "tests/sim/sim_rig.h"
#include "update/update.h"

namespace {

// The programming and confirmation runs against the emulated gauge, the bus log in front of it.
class ProgrammingRun : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = drivers::sim::SimGauge::load(stateFolder.path() / "gauge.json", host.clock);
    ASSERT_TRUE(loaded) << loaded.error().line;
    gauge = std::move(*loaded);
    log.emplace(*gauge, busLog);
    driver.emplace(*log);
    run.emplace(app::LogicParts{host.clock, host.boxes, host.renderer, *driver, host.root, host.trace,
                                FullAccessKey{test::kKeyFirst, test::kKeySecond}});
    std::filesystem::create_directories(host.folder.path() / "DFI");
    const auto bytes = test::sampleImage();
    test::writeText(host.folder.path() / "DFI" / "QOV_R5_FW130_MP.dfi",
                    std::string(bytes.begin(), bytes.end()));
  }

  test::HostParts host;
  test::TempDir stateFolder;
  std::unique_ptr<drivers::sim::SimGauge> gauge;
  std::ostringstream busLog;
  std::optional<drivers::BusLog> log;
  std::optional<drivers::I2cDriver> driver;
  std::optional<app::WiredLogic> run;
};

TEST_F(ProgrammingRun, ProgramsTheImageEnablesImpedanceTrackAndNeverLogsTheKey) {
  DownloadDFI();
  CheckDFIResult();

  EXPECT_EQ(host.boxes.texts(), std::vector<std::u16string>{u"Battery DFI update success !"});
  const auto image = test::sampleImage();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), gauge->dataFlash().begin()));
  EXPECT_FALSE(gauge->romMode());
  EXPECT_TRUE(gauge->itRunning());

  const std::string text = busLog.str();
  // rfind with position 0 matches at the start of the text alone, so this pins the first requests.
  EXPECT_EQ(text.rfind("w3@0x55 0x00 0x02 0x00\nw1@0x55 0x00 r2 -> 0x30 0x01\n", 0), 0u) << text;
  EXPECT_NE(text.find("w3@0x55 0x00 ****\nw3@0x55 0x00 ****\nw3@0x55 0x00 0x00 0x0f\n"), std::string::npos);
  // Looks for both key words as hex bytes in either order and as plain digits.
  for (const char* form : {"0x34 0x12", "0x12 0x34", "1234", "0x78 0x56", "0x56 0x78", "5678"}) {
    EXPECT_EQ(text.find(form), std::string::npos) << form;
  }
}

}  // namespace
