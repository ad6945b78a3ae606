// The tool as a person runs it: a real window under a window manager, driven with the pointer.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QFont>
#include <QFontMetrics>
#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "tests/qt/screenshots.h"
#include "tests/support/hang_bounds.h"
#include "tests/support/temp_dir.h"
#include "tests/xvfb/person_run.h"
#include "tests/xvfb/screen_reading.h"
#include "tests/xvfb/x_server.h"
#include "ui/resource.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class RealWindow : public ::testing::Test {
 protected:
  std::string toolSaid() const { return test::contents(folder.path() / "tool.log"); }

  // Starts the tool as a person would.
  void launch() {
    auto environment = server.environment();
    environment.push_back("HOME=" + folder.path().string());
    tool.emplace(BDU_TOOL, files.arguments(), environment, folder.path() / "tool.log");
  }

  // Starts the tool and waits for its dialog.
  void startTheTool() {
    launch();
    std::optional<xcb_window_t> found;
    ASSERT_TRUE(
        test::eventually([&] { return (found = windowTitled("Battery DFI Update")).has_value(); }, 120s))
        << toolSaid();
    dialog = *found;
  }

  // Starts the tool, waits for a readout under 60 mA and clicks "Download DFI".
  void startAnUpdate(const char* screenshotAtRest) {
    ASSERT_NO_FATAL_FAILURE(startTheTool());
    // The window manager's title tells the emulated gauge from a real battery.
    EXPECT_EQ(server.title(dialog), "Battery DFI Update (emulated gauge)");
    // The icon the desktop entry names, in each size drawn.
    auto icons = server.iconSizes(dialog);
    std::sort(icons.begin(), icons.end());
    EXPECT_EQ(icons, (std::vector<std::uint32_t>{16, 32, 48}));
    ASSERT_TRUE(test::eventually([&] { return test::lastCurrent(busLog).value_or(60) < 60; }, 120s))
        << test::contents(busLog);
    std::this_thread::sleep_for(300ms);  // the readout's paint
    if (screenshotAtRest != nullptr) saveShot(server.frameGeometry(dialog), screenshotAtRest);
    client = server.geometry(dialog);
    expectTheWholeTitle();
    click(client.topLeft() + test::controlRect(IDC_DOWNLOAD_DFI).center());
  }

  // Until a box opens, pings the window as a window manager would and calls `meanwhile`; the
  // captions of the boxes that opened. A window manager calls a window hung when a ping goes
  // unanswered for about five seconds; a run on the window's own thread would miss every ping.
  std::vector<std::string> watchTheRun(const std::function<void()>& meanwhile) {
    std::vector<std::string> captions;
    std::set<xcb_window_t> seen{dialog};
    const auto giveUp = std::chrono::steady_clock::now() + test::kRealClockUpdateHang;
    while (!box && std::chrono::steady_clock::now() < giveUp) {
      ++pings;
      if (!server.answersPing(dialog, 5s)) ++unanswered;
      meanwhile();
      for (const xcb_window_t window : server.clients()) {
        if (!seen.insert(window).second) continue;
        captions.push_back(server.title(window));
        box = window;
      }
      std::this_thread::sleep_for(100ms);
    }
    return captions;
  }

  // The window manager's title bar shows the whole title, not "Battery DFI … ated gauge)": the
  // window is wide enough for it in openbox's own title font (its default rc.xml: sans 8, bold).
  void expectTheWholeTitle() {
    const QRect frame = server.frameGeometry(dialog);
    const QImage bar = server.grab(QRect(frame.topLeft(), QSize(frame.width(), client.top() - frame.top())));
    // Its title, icon and buttons are drawn light on a darker bar, inside a dark edge.
    const auto runs = test::inkRuns(bar, 2, bar.height() - 2, 9, true);
    ASSERT_GE(runs.size(), 3u) << "icon, title and buttons";
    const auto widest = std::max_element(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
      return a.second - a.first < b.second - b.first;
    });
    const test::OffscreenQt measuring;
    const int whole = QFontMetrics(QFont(QStringLiteral("Sans"), 8, QFont::Bold))
                          .horizontalAdvance(QStringLiteral("Battery DFI Update (emulated gauge)"));
    const int drawn = widest->second - widest->first + 1;
    EXPECT_GT(drawn, whole * 9 / 10) << "the title is cut: " << drawn << " px of its " << whole;
  }

  void clickOk() {
    std::this_thread::sleep_for(300ms);  // the box's paint
    const QRect area = server.geometry(*box);
    const QRect ok = test::lowestThingIn(server.grab(area));
    ASSERT_FALSE(ok.isEmpty());
    click(area.topLeft() + ok.center());
    EXPECT_TRUE(test::eventually([&] { return !windowOpen(*box); }, 60s)) << "the box stayed";
  }

  void click(QPoint at) { test::click(at, server.environment(), folder.path() / "xdotool.log"); }

  std::optional<xcb_window_t> windowTitled(const std::string& prefix) {
    for (const xcb_window_t window : server.clients()) {
      if (server.title(window).starts_with(prefix)) return window;
    }
    return std::nullopt;
  }

  bool windowOpen(xcb_window_t window) {
    const auto open = server.clients();
    return std::find(open.begin(), open.end(), window) != open.end();
  }

  void saveShot(const QRect& area, const char* name) { test::saveScreenshot(server.grab(area), name); }

  test::TempDir folder;
  test::XServer server{1024, 768, folder.path()};
  test::PersonRunFiles files{folder.path()};
  const fs::path& config = files.config;
  const fs::path& state = files.state;
  const fs::path& busLog = files.busLog;
  std::optional<test::Child> tool;
  xcb_window_t dialog = 0;
  QRect client;
  std::optional<xcb_window_t> box;
  int pings = 0;
  int unanswered = 0;
};

TEST_F(RealWindow, APersonUpdatesABatteryWithThePointerAndTheWindowAnswersPingsThroughout) {
  ASSERT_NO_FATAL_FAILURE(startAnUpdate("real-window-at-rest.png"));
  bool midRun = false;
  const auto boxes = watchTheRun([&] {
    if (midRun || test::rowsWritten(busLog) < 16) return;
    midRun = true;
    saveShot(server.frameGeometry(dialog), "real-window-mid-download.png");
  });
  ASSERT_TRUE(box) << "no box came; " << toolSaid();
  EXPECT_EQ(unanswered, 0) << "pings unanswered within five seconds, of " << pings;
  EXPECT_TRUE(midRun);
  EXPECT_EQ(boxes, std::vector<std::string>{"INFO"});

  std::this_thread::sleep_for(300ms);  // the box's paint
  EXPECT_LE((server.geometry(*box).center() - client.center()).manhattanLength(), 40)
      << "the box is not over the dialog";
  EXPECT_EQ(server.transientFor(*box), dialog) << "the box is not the dialog's transient child";
  saveShot(server.frameGeometry(dialog).united(server.frameGeometry(*box)), "real-window-final-box.png");
  ASSERT_NO_FATAL_FAILURE(clickOk());

  // Done is the lowest thing in the window.
  const QRect done = test::lowestThingIn(server.grab(client));
  ASSERT_FALSE(done.isEmpty());
  click(client.topLeft() + done.center());
  EXPECT_EQ(tool->waitFor(60s), 0) << toolSaid();
  files.expectTheGaugeUpdated();
}

TEST_F(RealWindow, AskedToCloseDuringTheRunTheDialogEndsOnlyAfterIt) {
  ASSERT_NO_FATAL_FAILURE(startAnUpdate(nullptr));
  bool asked = false;
  const auto boxes = watchTheRun([&] {
    if (asked || test::rowsWritten(busLog) < 4) return;
    asked = true;
    server.askToClose(dialog);
  });
  ASSERT_TRUE(asked);
  ASSERT_TRUE(box) << "no box came; " << toolSaid();
  EXPECT_EQ(boxes, std::vector<std::string>{"INFO"});
  EXPECT_TRUE(windowOpen(dialog)) << "the dialog closed before the run had ended";
  EXPECT_EQ(unanswered, 0) << "pings unanswered within five seconds, of " << pings;
  // The close request was taken as Done: the dialog ends once the final box is answered.
  ASSERT_NO_FATAL_FAILURE(clickOk());
  EXPECT_EQ(tool->waitFor(60s), 0) << toolSaid();
  files.expectTheGaugeUpdated();
}

TEST_F(RealWindow, WithTheDriverAbsentOneBoxStaysUpAtATimeAndClosingTheDialogEndsTheTool) {
  std::ofstream(state) << R"({"faults": {"driver_absent": true}})";
  ASSERT_NO_FATAL_FAILURE(startTheTool());
  // 20 s of readouts every 3 s, none answered: the same failure is never shown twice at once.
  std::size_t mostWindows = 0;
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < until) {
    mostWindows = std::max(mostWindows, server.clients().size());
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(mostWindows, 2u) << "the dialog and one box";
  server.askToClose(dialog);
  EXPECT_EQ(tool->waitFor(60s), 0) << toolSaid();
}

TEST_F(RealWindow, WithoutAKeyAPersonIsRefusedInABoxAndNoDialogOpens) {
  std::ofstream(config) << "# no key here\n";
  launch();
  // Under load the window manager may list a window that is gone by the time it is read: wait for
  // the box itself.
  ASSERT_TRUE(test::eventually(
      [&] {
        box = windowTitled("Error");
        return box && !server.geometry(*box).isEmpty();
      },
      120s))
      << toolSaid();
  EXPECT_FALSE(windowTitled("Battery DFI Update")) << "the dialog opened";
  ASSERT_NO_FATAL_FAILURE(clickOk());
  const auto ended = tool->waitFor(60s);
  ASSERT_TRUE(ended) << "the tool did not end";
  EXPECT_EQ(test::exitStatusOf(*ended), 2);
  EXPECT_TRUE(toolSaid().starts_with(
      "battery-dfi-update: no full-access key, so the dialog does not open: "
      "set full_access_key in " +
      config.string() + " (private to its owner: chmod 600) or BATTERY_DFI_FULL_ACCESS_KEY\n"))
      << toolSaid();
  EXPECT_FALSE(windowTitled("Battery DFI Update"));
  EXPECT_FALSE(fs::exists(busLog)) << "the gauge was reached";
}

// The operator has gone and the system stops the tool while a row's error box waits in ROM mode.
TEST_F(RealWindow, ASignalAnswersTheBoxOpenInRomModeAndTheToolEndsOutOfIt) {
  std::ofstream(state) << R"({"current_mA": [[0, 480], [4000, 45]], "faults": {"refuse_rows": [5]}})";
  ASSERT_NO_FATAL_FAILURE(startAnUpdate(nullptr));
  const auto boxes = watchTheRun([] {});
  ASSERT_TRUE(box) << "no box came; " << toolSaid();
  EXPECT_EQ(boxes, std::vector<std::string>{"ERROR"});
  tool->send(SIGTERM);
  EXPECT_TRUE(test::eventually([&] { return !windowOpen(*box); }, 60s)) << "the box stayed";
  const auto status = tool->waitFor(60s);
  ASSERT_TRUE(status) << "still running; " << toolSaid();
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGTERM) << toolSaid();
  EXPECT_FALSE(nlohmann::json::parse(test::contents(state)).at("rom_mode").get<bool>());
}

}  // namespace
