#include "app/run/gauge_bus.h"

#include <cerrno>

#include "app/options/adapters.h"
#include "app/tell.h"
#include "drivers/linux/linux_i2c_bus.h"
#include "drivers/sim/live_state_file.h"
#include "platform/host/services.h"

namespace app {

namespace {

Result<std::unique_ptr<drivers::sim::SimGauge>> loadSim(const std::filesystem::path& stateFile,
                                                        host::Clock& clock, MadeOnStart& made) {
  std::error_code code;
  if (stateFile.has_parent_path() && !made.makeFolders(stateFile.parent_path(), code))
    return HostError{Refusal::Reach,
                     stateFile.parent_path().string() +
                         ": cannot create the folder for the emulated gauge's state: " + code.message()};
  // Named through a link, the gauge keeps the file the link leads to: its write-backs replace a
  // file by renaming over it, which would turn the link into a gauge of its own.
  auto resolved = std::filesystem::weakly_canonical(stateFile, code);
  if (code) resolved = stateFile;
  const bool missing = !std::filesystem::exists(resolved, code) && !code;
  auto gauge = drivers::sim::SimGauge::load(resolved, clock);
  if (!gauge) return refusal(Refusal::Reach, gauge.error());
  if (missing) {
    made.madeFile(resolved);
    made.madeFile(drivers::sim::LiveStateFile::pathFor(resolved));
  }
  return std::move(*gauge);
}

// An adapter that cannot be used stops the run before the dialog opens: a dialog on a dead bus
// only shows open failures and ends at a wrong firmware, far from the cause.
Result<std::unique_ptr<drivers::BusBackend>> openAdapter(const Options& options,
                                                         const AdapterFolders& folders,
                                                         std::ostream& notices) {
  // Said on standard error, and kept for the report and the log entry (once: not again with -v).
  const auto say = [&notices](std::string_view line) {
    tell(notices, line);
    host::noteSaid(std::string(line));
  };
  auto adapter = drivers::LinuxI2cBus::open(options.bus, options.i2cForce, say);
  if (adapter) return std::unique_ptr<drivers::BusBackend>(std::move(*adapter));
  std::string error = adapter.error().line;
  if (adapter.error().openErrno == EACCES) error += "; " + joinGroupHint(options.bus);
  std::error_code code;
  if (!std::filesystem::exists(options.bus, code)) error += "; " + adaptersPresentText(folders);
  return HostError{Refusal::Reach, error};
}

}  // namespace

Result<std::unique_ptr<GaugeBus>> GaugeBus::open(const Options& options, const AdapterFolders& folders,
                                                 host::Clock& clock, std::ostream& notices,
                                                 MadeOnStart& made) {
  auto bus = std::make_unique<GaugeBus>();
  if (options.simulated()) {
    auto sim = loadSim(options.simState, clock, made);
    if (!sim) return sim.error();
    bus->sim_ = std::move(*sim);
    bus->faults_.emplace(drivers::sim::withBusFaults(*bus->sim_));
  } else {
    auto adapter = openAdapter(options, folders, notices);
    if (!adapter) return adapter.error();
    bus->adapter_ = std::move(*adapter);
  }
  return bus;
}

}  // namespace app
