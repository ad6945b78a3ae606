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

#include "app/run/wired_logic.h"
#include "drivers/sim/sim_gauge.h"
#include "drivers/sim/state_file_writer.h"
#include "gauge/full_access_key.h"
#include "platform/host/headless_renderer.h"
#include "tests/support/recording_presenter.h"
#include "ui/resource.h"
#include "update/update.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFlash = 1024;

// Programs once the dialog is up, then taps Done.
class ProgramOnce final : public host::HeadlessDriver {
 public:
  void idle(host::Dialog& dialog, host::DialogInput&) override {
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

// What outlives one input; each input gets a fresh gauge and a run of its own.
struct Host {
  Scratch scratch;
  host::VirtualClock clock;
  test::RecordingPresenter boxes;
  host::MemoryTraceSink trace;
  host::DeviceRoot root{scratch.path};
  ProgramOnce driver;
  host::HeadlessRenderer renderer{clock, &driver};
};

Host& theHost() {
  static Host host;
  return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Host& h = theHost();
  const fs::path stateFile = h.scratch.path / "sim-gauge.json";
  if (!drivers::sim::writeStateFile(stateFile, drivers::sim::SimState{})) std::abort();
  auto loaded = drivers::sim::SimGauge::load(stateFile, h.clock);
  if (!loaded) std::abort();
  const auto gauge = std::move(*loaded);
  std::ofstream(h.scratch.path / "DFI" / "QOV_R5_FW130_MP.dfi", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  h.boxes.clear();
  h.trace.clear();
  h.driver.reset();

  std::size_t openHandles = 0;
  {
    drivers::I2cDriver i2c(*gauge);
    app::WiredLogic run(
        app::LogicParts{h.clock, h.boxes, h.renderer, i2c, h.root, h.trace, FullAccessKey{0x1234, 0x5678}});
    run.runWinMain();
    openHandles = host::handles().openCount();
  }

  const auto& flash = gauge->dataFlash();
  const bool ok = fs::exists(h.scratch.path / "DFI" / "OK_DFI_Download.txt");
  const bool ng = fs::exists(h.scratch.path / "DFI" / "NG_DFI_Download.txt");
  if (size >= kFlash) {
    if (!ok || ng || !h.boxes.boxes().empty() || !std::equal(flash.begin(), flash.end(), data))
      __builtin_trap();
  } else {
    const bool erased = std::all_of(flash.begin(), flash.end(), [](std::uint8_t b) { return b == 0xFF; });
    if (ok || ng || !erased || gauge->romMode() ||
        h.boxes.texts() != std::vector<std::u16string>{u" DFI file is incomplete "})
      __builtin_trap();
  }
  if (openHandles != 0) __builtin_trap();
  return 0;
}
