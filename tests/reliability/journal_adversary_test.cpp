// An unlucky station, played over and over: batteries of both firmware versions swapped in and out
// of one device folder, right and wrong keys, power cuts and pulled cables at any request, lost
// acknowledgements, refused rows and erases, batteries set aside in ROM mode and brought back,
// batteries brought in ROM mode from another station, stale records, and an operator who names a
// firmware, right or wrong, on the command line or in a settings file. Whatever happens,
// "success" means the battery holds its own image; a battery given another firmware's image is
// never a success and the next normal run finishes it; and every battery left in ROM mode can be
// finished.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "drivers/sim/state_file_reader.h"
#include "drivers/sim/state_file_writer.h"
#include "tests/reliability/journal_runs.h"
#include "tests/support/child_process.h"
#include "tests/support/private_file.h"
#include "tests/support/scripted_run.h"
#include "tests/support/temp_dir.h"

namespace {

using test::Image;

constexpr int kBatteries = 3;
constexpr std::uint64_t kRequestsOfARun = 230;
// Where a fault hurts most, in a run that finds its gauge in normal mode: the key, the ROM-mode
// subcommand, the first requests in ROM mode, the exit and the confirmation's first request.
constexpr std::uint64_t kHotRequests[] = {5, 6, 7, 8, 9, 206, 207, 208, 209, 210};
constexpr const char* kNothingToResume = " Gauge is in ROM mode, no DFI to resume ";
constexpr const char* kResumeUnknown = " Gauge is in ROM mode, DFI to resume unknown ";

struct Battery {
  std::filesystem::path state;
  unsigned firmware;
  Image initial;
};

const Image& imageOf(unsigned firmware) {
  static const Image fw127 = test::image127();
  static const Image fw130 = test::image130();
  return firmware == 0x2701 ? fw127 : fw130;
}

// What one run was asked to meet, as a reproducing sequence lists it.
struct Plan {
  int battery = 0;
  bool rightKey = true;
  drivers::sim::SimFaults faults;
  bool namesFirmware = false;
  // The other firmware named: a misread label.
  bool namesTheOtherFirmware = false;
  // The name left in the settings file, which refuses the start.
  bool nameInSettings = false;
  // The battery comes in ROM mode from another station, its data flash erased there.
  bool arrivesInRomMode = false;
  // A record of this firmware (0 for none) stands here for no battery, left by hand or elsewhere.
  unsigned staleRecord = 0;

  std::string text() const {
    std::ostringstream out;
    out << "battery " << battery << (rightKey ? "" : ", wrong key");
    if (faults.abortAtRequest) out << ", power cut at " << *faults.abortAtRequest;
    if (faults.failFromRequest) out << ", cable pulled at " << *faults.failFromRequest;
    for (const auto request : faults.failRequests) out << ", request " << request << " fails";
    for (const auto request : faults.unacknowledgedRequests)
      out << ", request " << request << " unacknowledged";
    for (const auto row : faults.refuseRows) out << ", row " << row << " refused";
    if (faults.eraseFailures != 0) out << ", " << faults.eraseFailures << " erases refused";
    if (namesFirmware)
      out << (nameInSettings ? ", rom_mode_firmware in the settings" : ", --rom-mode-firmware")
          << (namesTheOtherFirmware ? " of the other firmware" : "");
    if (arrivesInRomMode) out << ", arrives in ROM mode from another station";
    if (staleRecord != 0) out << ", a stale record of " << std::hex << staleRecord << std::dec;
    return out.str();
  }
};

// How often the paths the journal guards were taken, over all sequences.
struct Taken {
  std::atomic<int> successes{0};
  std::atomic<int> resumedFromTheJournal{0};
  std::atomic<int> refusedInRomMode{0};
  std::atomic<int> finishedByNamedFirmware{0};
  std::atomic<int> powerCutsInRomMode{0};
  std::atomic<int> otherFirmwaresImage{0};
  std::atomic<int> refusedForTheSettings{0};
};

// One station with its batteries; every check says what went wrong, or nothing.
class Station {
 public:
  Station(std::uint32_t seed, Taken& taken) : random_(seed), taken_(taken) {
    std::filesystem::create_directories(folder_.path() / "root" / "DFI");
    writeImage("QOV_R5_FW127_DV3.dfi", imageOf(0x2701));
    writeImage("QOV_R5_FW130_MP.dfi", imageOf(0x3001));
    test::writePrivateFile(folder_.path() / "right.conf", "full_access_key = 0x1234 0x5678\n");
    test::writePrivateFile(folder_.path() / "wrong.conf", "full_access_key = 0x1234 0x5679\n");
    for (int b = 0; b < kBatteries; ++b) {
      drivers::sim::SimState state;
      state.firmwareVersion = random_() % 2 == 0 ? 0x2701 : 0x3001;
      state.current = 30.0;
      state.itEnableDelayMs = 0;
      const Image initial = test::sampleImage(1000 + b);
      std::copy(initial.begin(), initial.end(), state.dataFlash.begin());
      const auto path = folder_.path() / ("battery" + std::to_string(b)) / "sim-gauge.json";
      std::filesystem::create_directories(path.parent_path());
      if (const auto written = drivers::sim::writeStateFile(path, state); !written)
        problems_ += written.error().line + "\n";
      batteries_.push_back({path, state.firmwareVersion, initial});
    }
  }

  // Plays `runs` runs, then finishes every battery left in ROM mode.
  void play(int runs) {
    for (int i = 0; i < runs && problems_.empty(); ++i) {
      Plan plan = nextPlan();
      run(plan);
    }
    for (int b = 0; b < kBatteries && problems_.empty(); ++b) finish(b);
  }

  // Empty when every check held; else what failed, after the sequence that reproduces it.
  std::string problems() const { return problems_.empty() ? "" : sequence_ + problems_; }

 private:
  void writeImage(const char* name, const Image& image) const {
    std::ofstream(folder_.path() / "root" / "DFI" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }

  Plan nextPlan() {
    Plan plan;
    plan.battery = static_cast<int>(random_() % kBatteries);
    plan.rightKey = random_() % 5 != 0;
    const auto request = [this] {
      return random_() % 2 == 0 ? kHotRequests[random_() % std::size(kHotRequests)]
                                : 1 + random_() % kRequestsOfARun;
    };
    const int faults = static_cast<int>(random_() % 3);
    for (int f = 0; f < faults; ++f) {
      switch (random_() % 7) {
        case 0:
          plan.faults.abortAtRequest = request();
          break;
        case 6: {
          // The gauge takes the request, then the power goes before the tool hears of it.
          const auto taken = request();
          plan.faults.unacknowledgedRequests.push_back(taken);
          plan.faults.abortAtRequest = taken + 1;
          break;
        }
        case 1:
          plan.faults.failFromRequest = request();
          break;
        case 2:
          plan.faults.failRequests.push_back(request());
          break;
        case 3: {
          const auto first = request();
          for (std::uint64_t r = first; r < first + 1 + random_() % 3; ++r)
            plan.faults.unacknowledgedRequests.push_back(r);
          break;
        }
        case 4:
          plan.faults.refuseRows.push_back(static_cast<std::uint32_t>(random_() % 32));
          break;
        default:
          plan.faults.eraseFailures = 1 + random_() % 3;
          break;
      }
    }
    // An operator who was refused for a battery in ROM mode names its firmware, from its label;
    // now and then one names it for a battery that is not in ROM mode at all.
    plan.namesFirmware = refusedInRomMode_[plan.battery] ? random_() % 3 != 0 : random_() % 20 == 0;
    plan.namesTheOtherFirmware = plan.namesFirmware && random_() % 4 == 0;
    plan.nameInSettings = plan.namesFirmware && random_() % 8 == 0;
    plan.arrivesInRomMode = random_() % 15 == 0;
    if (random_() % 15 == 0) plan.staleRecord = random_() % 2 == 0 ? 0x2701 : 0x3001;
    return plan;
  }

  std::optional<drivers::sim::SimState> stateOf(int b) {
    const auto read = drivers::sim::readStateFile(batteries_[b].state);
    if (!read) {
      problems_ += "battery " + std::to_string(b) + "'s state file is not whole: " + read.error().line + "\n";
      return std::nullopt;
    }
    return read->state;
  }

  // Runs the tool as `plan` says, and checks what it left.
  void run(const Plan& plan) {
    sequence_ += "run " + std::to_string(++runs_) + ": " + plan.text() + "\n";
    const Battery& battery = batteries_[plan.battery];
    auto before = stateOf(plan.battery);
    if (!before) return;
    before->faults = plan.faults;
    if (plan.arrivesInRomMode) {
      before->romMode = true;
      before->dataFlash.fill(0xFF);
    }
    if (plan.staleRecord != 0) {
      const auto journal = folder_.path() / "root" / "DFI" / "Interrupted";
      std::filesystem::create_directories(journal);
      test::journal_runs::writeRecordWithBytes(
          journal / ("19990101T000000000-1-" + std::to_string(++staleRecords_) + ".rec"), plan.staleRecord,
          imageOf(plan.staleRecord));
    }
    if (const auto written = drivers::sim::writeStateFile(battery.state, *before); !written) {
      problems_ += written.error().line + "\n";
      return;
    }
    const auto report = folder_.path() / "report.json";
    std::filesystem::remove(report);
    std::vector<std::string> arguments = {"--bus",           "sim",
                                          "--operator",      "auto",
                                          "--clock",         "virtual",
                                          "--root",          (folder_.path() / "root").string(),
                                          "--sim-state",     battery.state.string(),
                                          "--config",        config(plan).string(),
                                          "--syslog-socket", (folder_.path() / "no-log").string(),
                                          "--report",        report.string()};
    const bool ownName = (battery.firmware == 0x2701) != plan.namesTheOtherFirmware;
    if (plan.namesFirmware && !plan.nameInSettings) {
      arguments.push_back("--rom-mode-firmware");
      arguments.push_back(ownName ? "0x2701" : "0x3001");
    }
    const int status =
        test::exitStatusOf(test::runChild(BDU_TOOL, arguments, {"HOME=" + folder_.path().string()},
                                          folder_.path() / "out.txt", folder_.path() / "err.txt"));
    std::string firstBox;
    const std::string reportText = test::readText(report);
    if (!reportText.empty()) {
      const auto json = nlohmann::json::parse(reportText, nullptr, false);
      if (json.is_object() && json.contains("boxes") && !json["boxes"].empty())
        firstBox = json["boxes"][0].value("text", "");
    }
    sequence_ += "  exit " + std::to_string(status) +
                 (firstBox.empty() ? "" : ", first box \"" + firstBox + "\"") + "\n";

    auto after = stateOf(plan.battery);
    if (!after) return;
    // A name left in the settings file refuses the start, and nothing is sent.
    const bool refusedAtStart = plan.namesFirmware && plan.nameInSettings;
    if (refusedAtStart && (status != 2 || after->dataFlash != before->dataFlash))
      problems_ += "a settings file naming the firmware did not refuse the start: exit " +
                   std::to_string(status) + "\n";
    if (status != 0 && status != 1 && status != 137 && !refusedAtStart)
      problems_ +=
          "exit status " + std::to_string(status) + ": " + test::readText(folder_.path() / "err.txt");
    const bool otherImage = checkFlash(plan.battery, *after);
    if (status == 0 && (after->romMode || !sameFlash(*after, imageOf(battery.firmware))))
      problems_ += "success, but the battery does not hold its own image\n";
    const std::string err = test::readText(folder_.path() / "err.txt");
    if (status == 0) ++taken_.successes;
    if (status == 0 && plan.namesFirmware) ++taken_.finishedByNamedFirmware;
    if (err.find("as the journal record") != std::string::npos) ++taken_.resumedFromTheJournal;
    if (status == 137 && after->romMode) ++taken_.powerCutsInRomMode;
    refusedInRomMode_[plan.battery] = firstBox == kNothingToResume || firstBox == kResumeUnknown;
    if (refusedInRomMode_[plan.battery]) ++taken_.refusedInRomMode;
    // The fault gone, as a person clears it.
    after->faults = {};
    if (const auto written = drivers::sim::writeStateFile(battery.state, *after); !written)
      problems_ += written.error().line + "\n";
    // Another firmware's image, written over a battery the tool could not tell: once out of ROM
    // mode, the next normal run programs its own.
    if (refusedAtStart) ++taken_.refusedForTheSettings;
    if (otherImage) ++taken_.otherFirmwaresImage;
    if (otherImage && !after->romMode && problems_.empty()) {
      sequence_ += "  it holds the other firmware's image: a normal run follows\n";
      Plan normal;
      normal.battery = plan.battery;
      run(normal);
      const auto fixed = stateOf(plan.battery);
      if (fixed && (fixed->romMode || !sameFlash(*fixed, imageOf(battery.firmware))))
        problems_ += "the normal run after the other firmware's image did not finish the battery\n";
    }
  }

  std::filesystem::path config(const Plan& plan) const {
    const auto path = folder_.path() / (plan.rightKey ? "right.conf" : "wrong.conf");
    if (!plan.nameInSettings || !plan.namesFirmware) return path;
    const auto named = folder_.path() / "named.conf";
    const bool own = (batteries_[plan.battery].firmware == 0x2701) != plan.namesTheOtherFirmware;
    test::writePrivateFile(
        named, test::readText(path) + "rom_mode_firmware = " + (own ? "0x2701" : "0x3001") + "\n");
    return named;
  }

  static bool sameFlash(const drivers::sim::SimState& state, const Image& image) {
    return std::equal(image.begin(), image.end(), state.dataFlash.begin());
  }

  // Each row is the battery's own image's, erased, or all of it as it came; or, for a battery the
  // tool could not tell (brought from another station, under a stale record, named wrongly), the
  // other firmware's image's rows. True for the latter.
  bool checkFlash(int b, const drivers::sim::SimState& state) {
    const Battery& battery = batteries_[b];
    if (sameFlash(state, battery.initial)) return false;
    const Image& own = imageOf(battery.firmware);
    const Image& other = imageOf(battery.firmware == 0x2701 ? 0x3001 : 0x2701);
    bool otherRows = false;
    for (int row = 0; row < 32; ++row) {
      const auto at = state.dataFlash.begin() + row * 32;
      const bool ownRow = std::equal(at, at + 32, own.begin() + row * 32);
      const bool otherRow = std::equal(at, at + 32, other.begin() + row * 32);
      const bool erased = std::all_of(at, at + 32, [](std::uint8_t byte) { return byte == 0xFF; });
      otherRows = otherRows || (otherRow && !ownRow);
      if (!ownRow && !erased && !otherRow) {
        problems_ += "battery " + std::to_string(b) + " holds bytes of neither image in row " +
                     std::to_string(row) + "\n";
        return false;
      }
    }
    return otherRows;
  }

  // A battery left in ROM mode is resumed by the next run, or named in a refusal that its
  // firmware, named by the operator, resolves.
  void finish(int b) {
    auto state = stateOf(b);
    if (!state || !state->romMode) return;
    sequence_ += "finishing battery " + std::to_string(b) + "\n";
    Plan plan;
    plan.battery = b;
    run(plan);
    if (!problems_.empty()) return;
    state = stateOf(b);
    if (state && !state->romMode && sameFlash(*state, imageOf(batteries_[b].firmware))) return;
    if (!refusedInRomMode_[b]) {
      problems_ += "battery " + std::to_string(b) + " stays in ROM mode, and no refusal names it\n";
      return;
    }
    plan.namesFirmware = true;
    run(plan);
    state = stateOf(b);
    if (state && (state->romMode || !sameFlash(*state, imageOf(batteries_[b].firmware))))
      problems_ += "battery " + std::to_string(b) + " is not finished even with its firmware named\n";
  }

  test::TempDir folder_{test::fastScratchBase()};
  std::mt19937 random_;
  Taken& taken_;
  std::vector<Battery> batteries_;
  bool refusedInRomMode_[kBatteries] = {};
  int runs_ = 0;
  int staleRecords_ = 0;
  std::string sequence_;
  std::string problems_;
};

int sequencesToPlay() {
  const char* asked = std::getenv("BDU_ADVERSARY_SEQUENCES");
  return asked != nullptr ? std::max(1, std::atoi(asked)) : 400;
}

TEST(JournalAdversary, NoBatteryGetsAnotherFirmwaresImageAndEveryOneCanBeFinished) {
  const int sequences = sequencesToPlay();
  const std::uint32_t firstSeed = 20261219;
  std::atomic<int> next{0};
  Taken taken;
  std::mutex failures;
  std::vector<std::string> failed;
  const auto work = [&] {
    for (int i = next++; i < sequences; i = next++) {
      const std::uint32_t seed = firstSeed + static_cast<std::uint32_t>(i);
      Station station(seed, taken);
      std::mt19937 lengths(seed);
      station.play(2 + static_cast<int>(lengths() % 5));
      if (std::string problem = station.problems(); !problem.empty()) {
        const std::lock_guard lock(failures);
        failed.push_back("seed " + std::to_string(seed) + ":\n" + problem);
      }
    }
  };
  std::vector<std::thread> workers(std::max(2u, std::thread::hardware_concurrency()));
  for (auto& worker : workers) worker = std::thread(work);
  for (auto& worker : workers) worker.join();
  std::sort(failed.begin(), failed.end());
  std::printf(
      "%d sequences: %d successes, %d resumes from the journal, %d refusals in ROM mode, %d batteries "
      "finished by their named firmware, %d power cuts in ROM mode, %d runs that wrote the other firmware's "
      "image, %d starts refused for a name in the settings\n",
      sequences, taken.successes.load(), taken.resumedFromTheJournal.load(), taken.refusedInRomMode.load(),
      taken.finishedByNamedFirmware.load(), taken.powerCutsInRomMode.load(), taken.otherFirmwaresImage.load(),
      taken.refusedForTheSettings.load());
  // Each path the journal guards was taken.
  EXPECT_GT(taken.resumedFromTheJournal, 0);
  EXPECT_GT(taken.refusedInRomMode, 0);
  EXPECT_GT(taken.finishedByNamedFirmware, 0);
  EXPECT_GT(taken.powerCutsInRomMode, 0);
  EXPECT_GT(taken.otherFirmwaresImage, 0);
  EXPECT_GT(taken.refusedForTheSettings, 0);
  EXPECT_TRUE(failed.empty()) << failed.size() << " of " << sequences << " sequences failed; the first:\n"
                              << (failed.empty() ? "" : failed.front());
}

}  // namespace
