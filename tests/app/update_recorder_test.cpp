// An update is recorded once, when the Download DFI command that ran it returns, nested or not.
#include "app/outcome/update_recorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "app/run/recorded_taps.h"
#include "drivers/i2c_driver.h"
#include "tests/support/log_socket.h"
#include "tests/support/recording_presenter.h"
#include "tests/support/scripted_bus.h"
#include "tests/support/temp_dir.h"
#include "ui/resource.h"
#include "ui/update_dialog.h"
#include "update/update.h"

namespace {

// What a recorder reads from and reports to.
struct Around {
  test::TempDir folder;
  test::LogSocket socket{folder.path() / "log.sock"};
  const app::SystemLog log{socket.path()};
  host::VirtualClock clock;
  test::RecordingPresenter shown;
  app::ShownBoxes boxes{shown};
  test::ScriptedBus bus;
  drivers::I2cDriver driver{bus};
  host::DeviceRoot root{folder.path()};
  std::ostringstream err;

  app::RecorderParts parts(bool scripted, const host::HostNotes* notes = nullptr) {
    return {boxes, clock, log, app::baseRecord("sim", scripted), driver, root, err, notes};
  }
};

// Taps as the dialog takes them: each runs the command the test gives its id.
struct Commands final : host::DialogInput {
  bool tap(int id) override {
    if (const auto it = of.find(id); it != of.end()) it->second();
    return true;
  }
  void fireDueTimers() override {}
  std::optional<host::Milliseconds> nextTimerDue() const override { return std::nullopt; }
  bool deliverPosted() override { return false; }
  std::map<int, std::function<void()>> of;
};

TEST(UpdateRecorder, RecordsEachUpdateOnceWhenItsCommandReturns) {
  Around around;
  auto& [folder, socket, log, clock, shown, boxes, bus, driver, root, err] = around;
  app::UpdateRecorder recorder(around.parts(false));
  Commands dialog;
  app::RecordedTaps taps(dialog, recorder);

  // A tap the current gate refuses; while its box is open, a second tap runs an update.
  bool refused = false;
  dialog.of[IDC_DOWNLOAD_DFI] = [&] {
    g_dfiRun = DfiRunRecord{};
    if (!refused) {
      refused = true;
      g_dfiRun.firstError = CURRENT_TOO_HIGH_TEXT;
      g_dfiRun.stop = DFI_STOP_CURRENT_TOO_HIGH;
      boxes.show({CURRENT_TOO_HIGH_TEXT, u"Error"});
      taps.tap(IDC_DOWNLOAD_DFI);
      return;
    }
    g_dfiRun.started = TRUE;
    g_dfiRun.firmwareVersion = 0x2701;
    g_dfiRun.imagePath = DFI_IMAGE_FW127;
    clock.pause(host::Milliseconds(31000));
    g_dfiRun.outcome = DFI_OUTCOME_SUCCESS;
    boxes.show({u"Battery DFI update success !", u"INFO"});
  };
  // Other commands record nothing.
  dialog.of[IDOK] = [] {
    g_dfiRun = DfiRunRecord{};
    g_dfiRun.started = TRUE;
  };
  taps.tap(IDC_DOWNLOAD_DFI);
  taps.tap(IDOK);

  // The refused tap is kept, as the one that ran no update; only the update reached the log.
  ASSERT_EQ(recorder.records().size(), 2u);
  EXPECT_FALSE(recorder.records()[1].ran);
  const auto& record = recorder.records()[0];
  EXPECT_TRUE(record.ran);
  EXPECT_EQ(record.outcome, "success");
  EXPECT_EQ(record.finalBox, "Battery DFI update success !");
  EXPECT_EQ(record.firmware, 0x2701u);
  EXPECT_EQ(record.image, "QOV_R5_FW127_DV3.dfi");
  EXPECT_EQ(record.sha256, std::nullopt);
  EXPECT_EQ(record.duration, host::Milliseconds(31000));
  EXPECT_EQ(record.operatorKind, "person");
  EXPECT_EQ(socket.entries().size(), 1u);
  EXPECT_EQ(shown.boxes().size(), 2u) << "every box still reaches the presenter";
  EXPECT_EQ(err.str(), "");
}

// What the host said while an update ran goes with its record; a journal record that could not be
// put in place is said on standard error too, where the operator sees it.
TEST(UpdateRecorder, AnUpdatesRecordKeepsWhatTheHostSaidMeanwhile) {
  Around around;
  auto& [folder, socket, log, clock, shown, boxes, bus, driver, root, err] = around;
  host::HostNotes notes;
  notes.add("said before the update");
  app::UpdateRecorder recorder(around.parts(true, &notes));
  const auto started = recorder.starting();
  g_dfiRun = DfiRunRecord{};
  g_dfiRun.started = TRUE;
  notes.add("Shutdown and sleep blocked during the update");
  g_dfiRun.recordNotPlaced = TRUE;
  recorder.returned(started);

  ASSERT_EQ(recorder.records().size(), 1u);
  const std::string unplaced =
      "the journal record could not be put in place in \\DFI\\Interrupted\\, so the ROM-mode subcommand was "
      "not sent: the battery stays in its normal mode";
  EXPECT_EQ(recorder.records()[0].notes,
            (std::vector<std::string>{"Shutdown and sleep blocked during the update", unplaced}));
  EXPECT_NE(err.str().find(unplaced), std::string::npos) << err.str();
  const auto entries = socket.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].find("notes=\"Shutdown and sleep blocked during the update; the journal record"),
            std::string::npos)
      << entries[0];
}

}  // namespace
