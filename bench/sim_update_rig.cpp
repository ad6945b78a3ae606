#include "bench/sim_update_rig.h"

#include <chrono>
#include <fstream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "app/outcome/verdict.h"
#include "gauge/full_access_key.h"
#include "ui/resource.h"
#include "update/update.h"

namespace bench {

namespace {

constexpr char kStateJson[] = R"({"firmware_version": "0x3001", "full_access_key": ["0x1234", "0x5678"],
  "current_mA": 20})";

void writeFile(const std::filesystem::path& file, std::span<const char> bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

SimUpdateRig::SimUpdateRig() {
  const auto stateFile = stateFolder.path() / "gauge.json";
  writeFile(stateFile, std::span(kStateJson, sizeof kStateJson - 1));
  // The backend stack the tool builds for --bus sim.
  app::Options options;
  options.bus = "sim";
  options.simState = stateFile;
  std::ostringstream notices;
  app::MadeOnStart made;
  auto opened = app::GaugeBus::open(options, {}, clock, notices, made);
  if (!opened) throw std::runtime_error(opened.error().line);
  bus = std::move(*opened);

  std::filesystem::create_directory(folder.path() / "DFI");
  std::vector<char> image(1024);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 7 + i / 32) % 251);
  writeFile(folder.path() / "DFI" / "QOV_R5_FW130_MP.dfi", image);

  driver = std::make_unique<drivers::I2cDriver>(bus->backend());
  run = std::make_unique<app::WiredLogic>(
      app::LogicParts{clock, boxes, renderer, *driver, root, trace, FullAccessKey{0x1234, 0x5678}});
}

int SimUpdateRig::runWinMain() { return run->runWinMain(); }

bool SimUpdateRig::succeeded() const { return app::commandSucceeded(g_dfiRun); }

void scriptWholeUpdate(SimUpdateRig& rig) {
  using namespace std::chrono_literals;
  rig.script.tapAt(0ms, IDC_DOWNLOAD_DFI);
  rig.script.tapAt(0ms, IDOK);
}

}  // namespace bench
