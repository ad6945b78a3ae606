// The tool as a person runs it on Wayland: Weston in an X server, driven with that server's pointer.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <fstream>
#include <span>
#include <sstream>
#include <thread>

#include "platform/host/dialog_template.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/free_strip.h"
#include "platform/qt/widget_properties.h"
#include "tests/qt/screenshots.h"
#include "tests/support/hang_bounds.h"
#include "tests/support/temp_dir.h"
#include "tests/xvfb/person_run.h"
#include "tests/xvfb/screen_reading.h"
#include "tests/xvfb/weston.h"
#include "tests/xvfb/x_server.h"
#include "ui/dialog_template.h"
#include "ui/resource.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// Weston's desktop panel, at the top, is shorter than this.
constexpr int kPanelHeight = 40;

// Where the band of the emulated gauge lies in the client area.
QRect bandInClient() {
  const auto parsed = host::parseDialogTemplate(
      std::as_bytes(std::span(IDD_BATTERY_DFI_UPDATE_TEMPLATE, IDD_BATTERY_DFI_UPDATE_TEMPLATE_SIZE)));
  const auto strip = qtui::freeStrip(*parsed);
  if (!strip) return {};
  const auto rect = qtui::toPixels(strip->x, strip->y, strip->cx, strip->cy, {8, 15});
  return {rect.left, rect.top, rect.width(), rect.height()};
}

// Where `screen` shows `colour`, give or take `tolerance` summed over the channels.
QRect whereColour(const QImage& screen, const QColor& colour, int tolerance) {
  QRect found;
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      const QColor pixel = screen.pixelColor(x, y);
      if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
              std::abs(pixel.blue() - colour.blue()) <=
          tolerance)
        found |= QRect(x, y, 1, 1);
    }
  }
  return found;
}

// Where the screen shows the band's colour.
QRect bandOn(const QImage& screen) { return whereColour(screen, QColor::fromRgb(qtui::kBandRgb), 6); }

// Where `after` differs from `before` by more than `tolerance` (the channels' differences summed).
QRect differing(const QImage& before, const QImage& after, int tolerance = 0) {
  QRect found;
  for (int y = 0; y < after.height(); ++y) {
    for (int x = 0; x < after.width(); ++x) {
      const QColor a = before.pixelColor(x, y);
      const QColor b = after.pixelColor(x, y);
      if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) >
          tolerance)
        found |= QRect(x, y, 1, 1);
    }
  }
  return found;
}

// The screen below the first run of rows holding `colour` (a caption bar at the top) and the rows
// after it that do not; empty when nothing of that colour follows.
QRect belowTheFirstRun(const QImage& screen, const QColor& colour, int tolerance) {
  const auto holds = [&](int y) {
    return !whereColour(screen.copy(0, y, screen.width(), 1), colour, tolerance).isEmpty();
  };
  int y = 0;
  while (y < screen.height() && !holds(y)) ++y;
  while (y < screen.height() && holds(y)) ++y;
  while (y < screen.height() && !holds(y)) ++y;
  return y < screen.height() ? QRect(0, y, screen.width(), screen.height() - y) : QRect();
}

// From the client's protocol log (WAYLAND_DEBUG): the toplevel that was last given `title`, as
// "xdg_toplevel@N".
std::optional<std::string> toplevelTitled(const std::string& log, const std::string& title) {
  const auto call = log.rfind(".set_title(\"" + title + "\")");
  if (call == std::string::npos) return std::nullopt;
  const auto start = log.rfind("xdg_toplevel@", call);
  return log.substr(start, call - start);
}

bool destroyedSinceCreated(const std::string& log, const std::string& toplevel) {
  const auto created = log.rfind("new id " + toplevel + ")");
  const auto destroyed = log.rfind("-> " + toplevel + ".destroy()");
  return created != std::string::npos && destroyed != std::string::npos && destroyed > created;
}

// What the tool said, without the protocol log's lines.
std::string withoutProtocol(const std::string& said) {
  std::istringstream lines(said);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("[")) kept += line + "\n";
  }
  return kept;
}

TEST(Wayland, APersonUpdatesABatteryUnderWestonWithThePointerAndTheFinalBoxOpensOverTheDialog) {
  test::TempDir folder;
  test::XServer server(kWidth, kHeight, folder.path(), test::XServer::Manager::None);
  test::Weston weston(server, kWidth, kHeight, folder.path());
  const test::PersonRunFiles files(folder.path());
  auto environment = weston.clientEnvironment();
  environment.push_back("HOME=" + folder.path().string());
  environment.push_back("WAYLAND_DEBUG=client");
  // Under LeakSanitizer: Qt's Wayland libraries have no frame pointers, so only a slow unwind
  // names them for the suppressions.
  for (auto& entry : environment) {
    if (entry.starts_with("LSAN_OPTIONS=")) entry += ":fast_unwind_on_malloc=0";
  }
  const fs::path log = folder.path() / "tool.log";
  test::Child tool(BDU_TOOL, files.arguments(), environment, log);
  const auto said = [&log] { return test::contents(log); };
  const auto screen = [&server] { return server.grab({0, 0, kWidth, kHeight}); };
  const auto click = [&](QPoint at) { test::click(at, server.environment(), folder.path() / "xdotool.log"); };

  // The dialog is on screen once its band is, whole; the band says where its client area is.
  QRect band;
  ASSERT_TRUE(
      test::eventually([&] { return (band = bandOn(screen())).size() == bandInClient().size(); }, 120s))
      << "band " << band.width() << "x" << band.height() << "; " << said().substr(0, 2000);
  const QPoint client = band.topLeft() - bandInClient().topLeft();
  const auto dialog = toplevelTitled(said(), "Battery DFI Update (emulated gauge)");
  ASSERT_TRUE(dialog) << "the dialog's title is not the emulated gauge's";

  ASSERT_TRUE(test::eventually([&] { return test::lastCurrent(files.busLog).value_or(60) < 60; }, 120s));
  std::this_thread::sleep_for(300ms);  // the readout's paint
  const QImage atRest = screen();
  test::saveScreenshot(atRest, "wayland-at-rest.png");
  EXPECT_TRUE(test::hasInk(atRest.copy(test::controlRect(IDC_CURRENT_VALUE).translated(client))))
      << "the readout is not on screen";
  click(client + test::controlRect(IDC_DOWNLOAD_DFI).center());
  // The pointer is drawn into the screen: out of the way of the box that will open over the dialog.
  test::Child away("xdotool", {"mousemove", "--sync", "0", "0"}, server.environment(),
                   folder.path() / "xdotool.log");
  EXPECT_EQ(away.waitFor(60s), 0);

  const QRect progress = test::controlRect(IDC_PROGRESS).translated(client);
  ASSERT_TRUE(
      test::eventually([&] { return test::rowsWritten(files.busLog) >= 16; }, test::kRealClockUpdateHang));
  const QImage midRun = screen();
  test::saveScreenshot(midRun, "wayland-mid-download.png");
  EXPECT_NE(midRun.copy(progress), atRest.copy(progress)) << "the progress bar did not move";

  // The final box comes more than two seconds after the last row; the row's paint is on screen
  // well before.
  ASSERT_TRUE(
      test::eventually([&] { return test::rowsWritten(files.busLog) == 32; }, test::kRealClockUpdateHang));
  std::this_thread::sleep_for(400ms);
  const QImage beforeBox = screen();
  // The box is drawn inside the dialog's window: it is found on the screen, above the progress bar,
  // whose colour follows the window's focus.
  const QRect above(0, 0, kWidth, progress.top() - 1);
  QRect boxArea;
  ASSERT_TRUE(test::eventually(
      [&] {
        boxArea = differing(beforeBox.copy(above), screen().copy(above));
        return boxArea.width() > 100 && boxArea.height() > 50;
      },
      120s))
      << "no box on screen";
  std::this_thread::sleep_for(500ms);  // the box's paint
  const QImage withBox = screen();
  test::saveScreenshot(withBox, "wayland-final-box.png");
  boxArea = differing(beforeBox.copy(above), withBox.copy(above));
  // The kiosk shell centres the dialog's fixed-size window on the screen.
  const QRect dialogArea(client, QSize(kWidth - 2 * client.x(), kHeight - 2 * client.y() - 2));
  EXPECT_TRUE(dialogArea.contains(boxArea)) << "the box is not over the dialog";
  EXPECT_FALSE(toplevelTitled(said(), "INFO")) << "the box is a window of its own, unframed";

  // Inside its frame, below its caption, the OK button is the lowest thing.
  const QRect inside = boxArea.adjusted(4, boxArea.height() / 2, -4, -4);
  const QRect ok = test::lowestThingIn(withBox.copy(inside)).translated(inside.topLeft());
  ASSERT_FALSE(ok.isEmpty());
  click(ok.center());
  // Its caption's strip shows the dialog again (Download DFI, below it, comes back enabled).
  const QRect caption(boxArea.topLeft(), QSize(boxArea.width(), ok.top() - boxArea.top()));
  EXPECT_TRUE(test::eventually(
      [&] { return differing(beforeBox.copy(caption), screen().copy(caption)).isEmpty(); }, 60s))
      << "the box stayed; it was at " << boxArea.x() << "," << boxArea.y() << " " << boxArea.width() << "x"
      << boxArea.height() << ", its OK at " << ok.x() << "," << ok.y();

  // Done is the lowest thing in the window.
  const QRect done = test::lowestThingIn(screen().copy(dialogArea)).translated(dialogArea.topLeft());
  ASSERT_FALSE(done.isEmpty());
  click(done.center());
  const auto ended = tool.waitFor(60s);
  ASSERT_TRUE(ended) << "the tool did not end";
  EXPECT_EQ(test::exitStatusOf(*ended), 0) << withoutProtocol(said());
  files.expectTheGaugeUpdated();
}

// Under a desktop shell Qt draws the title bar itself, centring the title and clipping it at the
// window's icon and buttons: the window is made wide enough for the whole title.
TEST(Wayland, UnderADesktopShellTheTitleBarShowsTheWholeTitle) {
  test::TempDir folder;
  test::XServer server(kWidth, kHeight, folder.path(), test::XServer::Manager::None);
  test::Weston weston(server, kWidth, kHeight, folder.path(), test::Weston::Shell::Desktop);
  const test::PersonRunFiles files(folder.path());
  auto environment = weston.clientEnvironment();
  environment.push_back("HOME=" + folder.path().string());
  const fs::path log = folder.path() / "tool.log";
  test::Child tool(BDU_TOOL, files.arguments(), environment, log);
  const auto screen = [&server] { return server.grab({0, 0, kWidth, kHeight}); };

  QRect band;
  ASSERT_TRUE(
      test::eventually([&] { return (band = bandOn(screen())).size() == bandInClient().size(); }, 120s))
      << test::contents(log).substr(0, 2000);
  std::this_thread::sleep_for(500ms);  // the title bar's paint
  const QImage shown = screen();
  test::saveScreenshot(shown, "wayland-desktop-title.png");
  const QPoint client = band.topLeft() - bandInClient().topLeft();
  // Icon, title and buttons, apart: the words of the title are closer to each other than these.
  const auto runs = test::inkRuns(shown, client.y() - 40, client.y() - 4, 9);
  ASSERT_GE(runs.size(), 3u);
  const auto widest = std::max_element(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
    return a.second - a.first < b.second - b.first;
  });
  // The title's width as Qt draws it there: the application's font at 14 px.
  const test::OffscreenQt measuring;
  QFont font = QGuiApplication::font();
  font.setPixelSize(14);
  const int whole =
      QFontMetrics(font).horizontalAdvance(QStringLiteral("Battery DFI Update (emulated gauge)"));
  const int drawn = widest->second - widest->first + 1;
  EXPECT_GT(drawn, whole * 9 / 10) << "the title is cut: " << drawn << " px of its " << whole;
  EXPECT_LT(drawn, whole * 11 / 10) << "more than the title in its run: " << drawn << " px of " << whole;
  EXPECT_NE(widest, runs.begin())
      << "nothing to the title's left: the icon is missing or the title runs into it";
  EXPECT_NE(widest, runs.end() - 1) << "nothing to the title's right: it runs into the buttons";
}

// A box draws its own caption and frame inside the dialog's window, as on the handheld: in full
// screen Qt's own title bar must not stand over them, nor a desktop shell's panel over the dialog's
// caption and Done; in a window the box is no window of its own, which the shell would leave
// unframed or put elsewhere. The box stands over the dialog's middle wherever the shell puts the
// dialog. The readout's box, with the gauge's driver absent, comes by itself; the erase refusal,
// the widest text, after a tap on Download DFI.
struct BoxCase {
  test::Weston::Shell shell;
  bool fullScreen;
  const char* name;
  const char* state = R"({"current_mA": 30, "faults": {"driver_absent": true}})";
  const char* caption = "ERROR";
  bool tapDownload = false;
};

void PrintTo(const BoxCase& box, std::ostream* out) { *out << box.name; }

class ABox : public testing::TestWithParam<BoxCase> {};

TEST_P(ABox, ShowsItsOwnCaptionAloneOverTheDialog) {
  test::TempDir folder;
  test::XServer server(kWidth, kHeight, folder.path(), test::XServer::Manager::None);
  test::Weston weston(server, kWidth, kHeight, folder.path(), GetParam().shell);
  const test::PersonRunFiles files(folder.path());
  std::ofstream(files.state) << GetParam().state;
  auto environment = weston.clientEnvironment();
  environment.push_back("HOME=" + folder.path().string());
  environment.push_back("WAYLAND_DEBUG=client");
  for (auto& entry : environment) {
    if (entry.starts_with("LSAN_OPTIONS=")) entry += ":fast_unwind_on_malloc=0";
  }
  auto arguments = files.arguments();
  if (GetParam().fullScreen) arguments.push_back("--fullscreen");
  const auto screen = [&server] { return server.grab({0, 0, kWidth, kHeight}); };
  const QImage empty = screen();
  const fs::path log = folder.path() / "tool.log";
  test::Child tool(BDU_TOOL, arguments, environment, log);

  // The dialog is on screen once its band is, whole (in a window, at its unscaled size).
  QRect band;
  ASSERT_TRUE(test::eventually(
      [&] {
        band = bandOn(screen());
        return GetParam().fullScreen ? !band.isEmpty() : band.size() == bandInClient().size();
      },
      120s))
      << withoutProtocol(test::contents(log)).substr(0, 2000);
  QImage atRest = screen();
  if (GetParam().tapDownload) {
    ASSERT_TRUE(test::eventually([&] { return test::lastCurrent(files.busLog).value_or(60) < 60; }, 120s));
    std::this_thread::sleep_for(300ms);  // the readout's paint
    atRest = screen();
    test::click(
        test::controlRect(IDC_DOWNLOAD_DFI).translated(band.topLeft() - bandInClient().topLeft()).center(),
        server.environment(), folder.path() / "xdotool.log");
  }
  // Only a box's caption has the highlight's blue, below the full-screen dialog's own caption bar.
  const test::OffscreenQt palette;
  const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight);
  // (In a window, the progress bar's chunk has it too: the bar is left out.)
  const QRect progress =
      test::controlRect(IDC_PROGRESS).translated(band.topLeft() - bandInClient().topLeft());
  const auto boxCaption = [&](QImage shown) {
    if (!GetParam().fullScreen) QPainter(&shown).fillRect(progress, Qt::white);
    const QRect below = GetParam().fullScreen ? belowTheFirstRun(shown, highlight, 12) : shown.rect();
    return below.isEmpty() ? QRect()
                           : whereColour(shown.copy(below), highlight, 12).translated(below.topLeft());
  };
  ASSERT_TRUE(test::eventually([&] { return !boxCaption(screen()).isEmpty(); }, 120s))
      << "no box caption in the highlight's colour on screen";
  std::this_thread::sleep_for(500ms);  // the box's paint
  const QImage withBox = screen();
  test::saveScreenshot(withBox, (std::string(GetParam().name) + "-box.png").c_str());
  const QRect box = boxCaption(withBox);
  // Above its caption the dialog is as it was: Qt's title bar, with its title and buttons, would
  // stand there. (Whether the window is active tints the whole dialog a little.)
  const QRect above = QRect(box.left(), box.top() - 30, box.width(), 28) & withBox.rect();
  EXPECT_TRUE(differing(atRest.copy(above), withBox.copy(above), 40).isEmpty())
      << "something stands over the box's caption (a title bar)";
  // Beside the box the dialog is as bright as it was: no shade over it.
  const QPoint beside(4, kHeight - 4);
  EXPECT_GT(withBox.pixelColor(beside).lightness(), atRest.pixelColor(beside).lightness() - 20)
      << "the dialog beside the box is shaded";
  // The full-screen dialog spans the screen; in a window, its band stands in its middle.
  const int middle = GetParam().fullScreen ? kWidth / 2 : band.center().x();
  EXPECT_LE(std::abs(box.center().x() - middle), 2) << "the box's caption spans " << box.left() << "–"
                                                    << box.right() << ", off the dialog's middle " << middle;
  EXPECT_FALSE(toplevelTitled(test::contents(log), GetParam().caption)) << "the box is a window of its own";
  if (!GetParam().fullScreen) {
    // Its caption ends inside the dialog's window: a box wider than the window is cut at its sides.
    // (Below a desktop shell's panel, whose clock may change.)
    const QRect window = differing(empty, atRest) & QRect(0, kPanelHeight, kWidth, kHeight - kPanelHeight);
    EXPECT_GT(box.left(), window.left()) << "the box is cut on the left";
    EXPECT_LT(box.right(), window.right()) << "the box is cut on the right";
  }
  if (GetParam().fullScreen) {
    EXPECT_TRUE(whereColour(withBox, QColor::fromRgba(test::Weston::kPanelColour), 12).isEmpty())
        << "the shell's panel stands over the full-screen dialog";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shells, ABox,
    testing::Values(BoxCase{test::Weston::Shell::Kiosk, true, "wayland-full-screen"},
                    BoxCase{test::Weston::Shell::DesktopWithPanel, true, "wayland-desktop-full-screen"},
                    BoxCase{test::Weston::Shell::DesktopWithPanel, false, "wayland-desktop-window"},
                    BoxCase{test::Weston::Shell::Kiosk, false, "wayland-window-erase",
                            R"({"current_mA": 30, "faults": {"erase_failures": 3}})", "ERROR", true}),
    [](const auto& box) {
      std::string name;
      for (const char c : std::string(box.param.name)) {
        if (c != '-') name += c;
      }
      return name;
    });

// The refusal a person meets without a key, answered with OK, thirty times: the tool ends each
// time, never left waiting for Qt's Wayland client to tear itself down (which, about once in
// fifteen, would be for good). The slowest end is printed.
TEST(Wayland, TheNoKeyRefusalEndsTheToolEveryTime) {
  test::TempDir folder;
  test::XServer server(kWidth, kHeight, folder.path(), test::XServer::Manager::None);
  test::Weston weston(server, kWidth, kHeight, folder.path());
  const test::PersonRunFiles files(folder.path());
  std::ofstream(files.config) << "# no key\n";
  auto environment = weston.clientEnvironment();
  environment.push_back("HOME=" + folder.path().string());
  environment.push_back("WAYLAND_DEBUG=client");
  for (auto& entry : environment) {
    if (entry.starts_with("LSAN_OPTIONS=")) entry += ":fast_unwind_on_malloc=0";
  }
  const auto screen = [&server] { return server.grab({0, 0, kWidth, kHeight}); };
  // The pointer is drawn into the screen: it waits in the corner, where no box opens.
  const auto pointerAway = [&] {
    test::Child away("xdotool", {"mousemove", "--sync", "0", "0"}, server.environment(),
                     folder.path() / "xdotool.log");
    EXPECT_EQ(away.waitFor(60s), 0);
  };
  pointerAway();
  const QImage empty = screen();
  std::chrono::milliseconds slowest{0};
  for (int attempt = 1; attempt <= 30; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    const fs::path log = folder.path() / "tool.log";
    test::Child tool(BDU_TOOL, files.arguments(), environment, log);
    const auto said = [&log] { return test::contents(log); };
    std::optional<std::string> box;
    ASSERT_TRUE(test::eventually([&] { return (box = toplevelTitled(said(), "Error")).has_value(); }, 120s))
        << withoutProtocol(said());
    QRect boxArea;
    QImage withBox;
    ASSERT_TRUE(test::eventually(
        [&] {
          withBox = screen();
          boxArea = differing(empty, withBox);
          return boxArea.width() > 100 && boxArea.height() > 50;
        },
        60s));
    std::this_thread::sleep_for(300ms);  // the box's paint
    withBox = screen();
    const QRect inside = boxArea.adjusted(4, 4, -4, -4);
    const QRect ok = test::lowestThingIn(withBox.copy(inside)).translated(inside.topLeft());
    ASSERT_FALSE(ok.isEmpty());
    test::click(ok.center(), server.environment(), folder.path() / "xdotool.log");
    ASSERT_TRUE(test::eventually([&] { return destroyedSinceCreated(said(), *box); }, 60s));
    pointerAway();
    const auto answered = std::chrono::steady_clock::now();
    // The tool waits at most a second for Qt; a loaded machine's own delays come on top of it.
    const auto ended = tool.waitFor(60s);
    ASSERT_TRUE(ended) << "the tool still runs 60 s after the box was answered";
    EXPECT_EQ(test::exitStatusOf(*ended), 2) << withoutProtocol(said());
    slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - answered));
    // The screen is empty again before the next attempt.
    ASSERT_TRUE(test::eventually([&] { return differing(empty, screen()).isEmpty(); }, 60s));
  }
  std::printf("the slowest end after OK: %lld ms\n", static_cast<long long>(slowest.count()));
}

}  // namespace
