#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/gauge_rig.h"
#include "ui/resource.h"

namespace {

using namespace std::chrono_literals;

// Every transfer of a whole successful update, in order: the first readout, the gate, the
// version query, the key, ROM mode, the erase, 32 rows, the exit and the confirmation.
// BDU_UPDATE_GOLDEN=1 writes the transcript anew; read the difference before committing it.
TEST(Transcript, AWholeSuccessfulUpdateSendsExactlyTheseTransfers) {
  const std::filesystem::path golden = std::filesystem::path(BDU_GOLDEN_DIR) / "successful-update.log";
  test::GaugeRig rig;
  rig.writeDfiFile("QOV_R5_FW130_MP.dfi", test::sampleImage(130));
  rig.script.at(3001ms, [](host::Dialog& dialog) {
    dialog.tap(IDC_DOWNLOAD_DFI);
    dialog.tap(IDOK);
  });
  rig.runWinMain();
  ASSERT_EQ(rig.boxTexts(), std::vector<std::u16string>{u"Battery DFI update success !"});

  if (std::getenv("BDU_UPDATE_GOLDEN") != nullptr) std::ofstream(golden) << rig.busLog();
  std::ifstream in(golden);
  ASSERT_TRUE(in) << golden;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(rig.busLog(), expected.str());
}

}  // namespace
