#include "tests/support/gauge_rig.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <span>

#include "ui/resource.h"

namespace test {

nlohmann::json healthyGaugeState() {
  return {
      {"firmware_version", "0x3001"},
      {"full_access_key", {"0x1234", "0x5678"}},
      {"current_mA", 45},
      {"it_enable_delay_ms", 500},
      {"rom_mode", false},
      {"it_enabled", false},
      {"data_flash", std::string(2048, 'F')},
      {"faults",
       {{"driver_absent", false},
        {"refuse_requests", false},
        {"erase_failures", 0},
        {"refuse_rows", nlohmann::json::array()},
        {"fail_requests", nlohmann::json::array()}}},
  };
}

Image sampleImage(std::uint32_t seed, std::size_t size) {
  Image image(size);
  // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on each run. The + 1
  // makes seed 0 start from 1.
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : image) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat quickly; the lowest
    // one merely alternates.
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return image;
}

namespace {

// Like a merge patch, but a null sets the field to null instead of removing it.
void overlay(nlohmann::json& base, const nlohmann::json& patch) {
  for (const auto& [key, value] : patch.items()) {
    // Only two objects are merged key by key; arrays and plain values are replaced whole. A patch
    // of {"faults": {"erase_failures": 2}} thus keeps the other fault fields.
    if (value.is_object() && base.contains(key) && base[key].is_object()) {
      overlay(base[key], value);
    } else {
      base[key] = value;
    }
  }
}

}  // namespace

// Counts reads and writes in one sequence; present() passes through uncounted.
class GaugeRig::RequestHook final : public drivers::BusBackend {
 public:
  explicit RequestHook(drivers::BusBackend& inner) : inner_(inner) {}
  bool present() override { return inner_.present(); }
  bool read(std::uint8_t address, std::uint8_t reg, std::span<std::uint8_t> received) override {
    next();
    return inner_.read(address, reg, received);
  }
  bool write(std::uint8_t address, std::uint8_t reg, std::span<const std::uint8_t> bytes) override {
    next();
    return inner_.write(address, reg, bytes);
  }
  std::map<std::uint64_t, std::function<void()>> actions;

 private:
  void next() {
    // The count goes up before the lookup, so the first request is number 1.
    if (const auto it = actions.find(++requests_); it != actions.end()) it->second();
  }
  drivers::BusBackend& inner_;
  std::uint64_t requests_ = 0;
};

GaugeRig::GaugeRig(const nlohmann::json& state) : statePath_(host.folder.path() / "sim-gauge.json") {
  nlohmann::json full = healthyGaugeState();
  overlay(full, state);
  std::ofstream(statePath_) << full.dump(2);
  auto loaded = drivers::sim::SimGauge::load(statePath_, host.clock);
  if (!loaded) {
    std::fprintf(stderr, "test gauge: %s\n", loaded.error().line.c_str());
    std::abort();
  }
  gauge_ = std::move(*loaded);
  faults_.emplace(drivers::sim::withBusFaults(*gauge_));
  busLog_ = std::make_unique<drivers::BusLog>(*faults_, log_);
  hook_ = std::make_unique<RequestHook>(*busLog_);
  driver_.emplace(*hook_);
  std::filesystem::create_directories(host.folder.path() / "DFI");
  run_.emplace(app::LogicParts{host.clock, host.boxes, host.renderer, *driver_, host.root, host.trace,
                               FullAccessKey{0x1234, 0x5678}});
}

// Defined here because destroying the unique_ptr needs RequestHook to be a complete type.
GaugeRig::~GaugeRig() = default;

void GaugeRig::writeDfiFile(const std::string& name, const Image& bytes) {
  std::ofstream(dfiPath(name), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void GaugeRig::beforeRequest(std::uint64_t number, std::function<void()> action) {
  // A second action for the same number replaces the first.
  hook_->actions[number] = std::move(action);
}

int GaugeRig::runWinMain() { return run_->runWinMain(); }

void GaugeRig::runInDialog(const std::function<void(host::Dialog&)>& action) {
  // Both steps are due at time 0 and run in the order queued, so the action comes before the tap.
  script.at(host::Milliseconds{0}, action);
  script.tapAt(host::Milliseconds{0}, IDOK);
  runWinMain();
}

}  // namespace test
