// Any image file, of any length, given to a whole programming run against the emulated gauge
// through the real host: a whole image ends in the data flash with the OK marker, anything shorter
// never reaches ROM mode, and every file is closed afterwards.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>

#include "drivers/i2c_driver.h"
#include "drivers/sim/sim_gauge.h"
#include "drivers/sim/state_file_writer.h"
#include "gauge/full_access_key.h"
#include "platform/host/dialog_manager.h"
#include "platform/host/headless_renderer.h"
#include "platform/host/module.h"
#include "platform/host/services.h"
#include "ui/dialog_template.h"
#include "ui/resource.h"
#include "update/update.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFlash = 1024;

// Programs once the dialog is up, then taps Done.
class ProgramOnce final : public host::HeadlessDriver {
 public:
  void idle(host::Dialog& dialog) override {
    if (done_) return;
    done_ = true;
    DownloadDFI();
    dialog.tap(IDOK);
  }
  std::optional<host::Milliseconds> nextWake() const override { return std::nullopt; }
  void reset() { done_ = false; }

 private:
  bool done_ = false;
};

// A scratch device root in memory where it can be: the emulated gauge syncs its state per row.
struct Scratch {
  Scratch() {
    const fs::path base = ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "bdu-fuzz-image-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
    fs::create_directories(path / "DFI");
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

struct Host {
  Scratch scratch;
  host::VirtualClock clock;
  host::RecordingPresenter boxes;
  host::MemoryTraceSink trace;
  host::DeviceTable devices;
  host::DeviceRoot root{scratch.path};
  ProgramOnce driver;
  host::HeadlessRenderer renderer{clock, &driver};
  host::DialogManager dialogs{renderer, clock};
  host::Installation installation{host::Services{clock, boxes, trace, devices, root, dialogs}};
  host::Module module;
  // The gauge of the current input, behind "O2C1:" until the next one.
  std::unique_ptr<drivers::sim::SimGauge> gauge;
  std::optional<drivers::I2cDriver> bus;

  Host() {
    module.add(
        RT_DIALOG_ID, IDD_BATTERY_DFI_UPDATE,
        std::as_bytes(std::span(IDD_BATTERY_DFI_UPDATE_TEMPLATE, IDD_BATTERY_DFI_UPDATE_TEMPLATE_SIZE)));
    g_fullAccessKeySet = true;
    g_fullAccessKey = {0x1234, 0x5678};
  }
};

Host& theHost() {
  static Host host;
  return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Host& h = theHost();
  const fs::path stateFile = h.scratch.path / "sim-gauge.json";
  std::string error;
  if (!drivers::sim::writeStateFile(stateFile, drivers::sim::SimState{}, error)) std::abort();
  h.bus.reset();
  h.gauge = drivers::sim::SimGauge::load(stateFile, h.clock, error);
  if (!h.gauge) std::abort();
  h.bus.emplace(*h.gauge);
  h.devices.add(u"O2C1:", *h.bus);
  std::ofstream(h.scratch.path / "DFI" / "QOV_R5_FW130_MP.dfi", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  h.boxes.clear();
  h.trace.clear();
  h.driver.reset();

  WinMain(h.module.handle(), nullptr, nullptr, 0);

  const auto& flash = h.gauge->dataFlash();
  const bool ok = fs::exists(h.scratch.path / "DFI" / "OK_DFI_Download.txt");
  const bool ng = fs::exists(h.scratch.path / "DFI" / "NG_DFI_Download.txt");
  if (size >= kFlash) {
    if (!ok || ng || !h.boxes.boxes().empty() || !std::equal(flash.begin(), flash.end(), data))
      __builtin_trap();
  } else {
    const bool erased = std::all_of(flash.begin(), flash.end(), [](std::uint8_t b) { return b == 0xFF; });
    if (ok || ng || !erased || h.gauge->romMode() ||
        h.boxes.texts() != std::vector<std::u16string>{u" DFI file is incomplete "})
      __builtin_trap();
  }
  if (host::handles().openCount() != 0) __builtin_trap();
  return 0;
}
