#pragma once

#include <QPoint>
#include <QRect>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test {

std::string contents(const std::filesystem::path& file);

// The charging current of the latest readout in the bus log ("w1@0x55 0x14 r2 -> 0x2d 0x00").
std::optional<int> lastCurrent(const std::filesystem::path& busLog);
int rowsWritten(const std::filesystem::path& busLog);

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Where the template puts a control, in client pixels at the font's 8 x 15 base units.
QRect controlRect(int id);

// A person's update on the emulated gauge, as the tool is started from a menu: the sample device
// folder, a private settings file with the emulated gauge's key, and a charger that brings the
// current under 60 mA within seconds.
struct PersonRunFiles {
  explicit PersonRunFiles(const std::filesystem::path& folder);

  // The tool's arguments for a person's run on the real clock with these files.
  std::vector<std::string> arguments() const;
  // Fails the test unless the emulated gauge holds the image, runs Impedance Track, is out of ROM
  // mode, and the OK marker is there.
  void expectTheGaugeUpdated() const;

  std::filesystem::path root, config, state, busLog;
};

// Clicks at `at` on the X display of `environment` with the pointer, as a person would.
void click(QPoint at, const std::vector<std::string>& environment, const std::filesystem::path& log);

}  // namespace test
