/*
 * Prepares a person's run of the tool against an emulated gauge and judges it from outside,
 * through the files it leaves and clicks on its display. PersonRunFiles must be constructed before
 * the tool starts, since it writes the settings and gauge state that the arguments name. While the
 * tool runs, the bus log is reread from the start on each query, so a caller can poll it. The
 * final check reads the state file back, so it belongs after the tool has saved it.
 */
#include "tests/xvfb/person_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>

#include "platform/host/dialog_template.h"
#include "platform/qt/dialog_units.h"
#include "tests/support/child_process.h"
#include "ui/dialog_template.h"

namespace test {

namespace fs = std::filesystem;

// A file that can't be opened reads as empty, so polling a log before it exists finds no current
// and zero rows.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<int> lastCurrent(const fs::path& busLog) {
  std::istringstream lines(contents(busLog));
  std::optional<int> current;
  for (std::string line; std::getline(lines, line);) {
    const auto answer = line.find("0x14 r2 -> 0x");
    if (!line.starts_with("w1@0x55") || answer == std::string::npos) continue;
    unsigned low = 0, high = 0;
    // The low byte comes first and the word is signed: 0x2d 0x00 gives 45, 0xd4 0xfe gives -300. A
    // line without both bytes leaves the earlier reading standing.
    if (std::sscanf(line.c_str() + answer, "0x14 r2 -> 0x%x 0x%x", &low, &high) == 2)
      current = static_cast<std::int16_t>(low | high << 8);
  }
  return current;
}

int rowsWritten(const fs::path& busLog) {
  std::istringstream lines(contents(busLog));
  int rows = 0;
  // Counts writes, not distinct rows, so a row sent twice counts twice.
  for (std::string line; std::getline(lines, line);) rows += line.starts_with("w33@0x0b") ? 1 : 0;
  return rows;
}

QRect controlRect(int id) {
  const auto parsed = host::parseDialogTemplate(
      std::as_bytes(std::span(IDD_BATTERY_DFI_UPDATE_TEMPLATE, IDD_BATTERY_DFI_UPDATE_TEMPLATE_SIZE)));
  for (const auto& item : parsed->items) {
    // Narrowed to signed 16 bits so that an id stored as 0xFFFF matches -1.
    if (static_cast<std::int16_t>(item.id) != id) continue;
    const auto rect = qtui::toPixels(item.x, item.y, item.cx, item.cy, {8, 15});
    return {rect.left, rect.top, rect.width(), rect.height()};
  }
  return {};
}

PersonRunFiles::PersonRunFiles(const fs::path& folder)
    : root(folder / "root"),
      config(folder / "config"),
      state(folder / "sim-gauge.json"),
      busLog(folder / "bus.log") {
  fs::create_directories(root);
  fs::copy(fs::path(BDU_SOURCE_DIR) / "examples" / "DFI", root / "DFI");
  std::ofstream(config) << "full_access_key = 0x1234 0x5678\n";
  // Needs the file to exist already; the temporary stream above has closed it by now.
  fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream(state) << R"({"current_mA": [[0, 480], [4000, 45]]})";
}

std::vector<std::string> PersonRunFiles::arguments() const {
  return {"--operator",  "person",       "--bus",       "sim",          "--clock",
          "real",        "--root",       root.string(), "--config",     config.string(),
          "--sim-state", state.string(), "--bus-log",   busLog.string()};
}

void PersonRunFiles::expectTheGaugeUpdated() const {
  const auto gauge = nlohmann::json::parse(contents(state));
  std::ostringstream image;
  // Unsigned, because a negative char would print 0xFF as ffffffff; the width is set per byte as
  // each output resets it.
  for (const unsigned char byte : contents(root / "DFI" / "QOV_R5_FW130_MP.dfi").substr(0, 1024))
    image << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(byte);
  EXPECT_EQ(gauge.at("data_flash").get<std::string>(), image.str());
  EXPECT_TRUE(gauge.at("it_enabled").get<bool>());
  EXPECT_FALSE(gauge.at("rom_mode").get<bool>());
  EXPECT_TRUE(fs::exists(root / "DFI" / "OK_DFI_Download.txt"));
  EXPECT_FALSE(fs::exists(root / "DFI" / "NG_DFI_Download.txt"));
}

void click(QPoint at, const std::vector<std::string>& environment, const fs::path& log) {
  // Without --sync the click could land before the pointer arrives.
  Child pointer("xdotool",
                {"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "1"},
                environment, log);
  EXPECT_EQ(pointer.waitFor(std::chrono::seconds(60)), 0);
}

}  // namespace test
