#include "tests/reliability/journal_runs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/child_process.h"
#include "tests/support/sha256_hex.h"

namespace test::journal_runs {

// The request number (from 1) of the `nth` transfer of a bus log sent as `line`.
std::uint64_t requestOf(const std::vector<std::string>& log, const std::string& line, int nth) {
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i] == line && --nth == 0) return i + 1;
  }
  ADD_FAILURE() << "no " << line << " in the healthy run";
  return 0;
}

const std::vector<std::string>& healthyBusLog() {
  static const std::vector<std::string> log = [] {
    ScriptedRun healthy({.base = test::fastScratchBase()});
    healthy.run();
    return healthy.busLog();
  }();
  return log;
}

std::size_t pendingRecords(const ScriptedRun& run) {
  std::size_t count = 0;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(run.dfi("Interrupted"), ignored))
    count += entry.path().extension() == ".rec" ? 1 : 0;
  return count;
}

// What a run that finished the battery leaves, or what it did not.
// `station` is the run whose device folder it used, when not its own.
std::string finishedBattery(const ScriptedRun& run, const ScriptedRun::Result& result, const Image& image,
                            const ScriptedRun* station) {
  std::string error;
  const auto state = run.stateAfter(error);
  if (!state) return "the state file is not whole: " + error;
  if (result.status != 0 || !test::endedInSuccess(run.report())) return "no success: " + result.out;
  if (Image(state->dataFlash.begin(), state->dataFlash.end()) != image)
    return "the data flash is not the image";
  if (state->romMode || !state->itEnabled) return "left in ROM mode or Impedance Track not running";
  const ScriptedRun& folder = station != nullptr ? *station : run;
  if (!folder.markerExists(true) || folder.markerExists(false)) return "not the OK marker alone";
  return "";
}

// The fault gone (the power back, the cable plugged in), as a person clears it: by editing the
// JSON the run left.
void clearFaults(const ScriptedRun& run) {
  auto json = nlohmann::json::parse(test::readText(run.statePath()));
  json.erase("faults");
  std::ofstream(run.statePath(), std::ios::trunc) << json.dump(2);
}

// The usual arguments of `run`, on the device folder of `owner`: another battery at the same station.
std::vector<std::string> onRootOf(const ScriptedRun& owner, const ScriptedRun& run) {
  auto arguments = run.arguments();
  const auto root = std::find(arguments.begin(), arguments.end(), "--root");
  *(root + 1) = owner.root().string();
  return arguments;
}

// The tool's process dies at `request`, as on a power cut; then the power is back.
void cutAt(ScriptedRun& run, std::uint64_t request, const std::vector<std::string>& arguments) {
  run.state->faults.abortAtRequest = request;
  run.writeState();
  const int status = test::runChild(BDU_TOOL, arguments, {"HOME=" + run.folder().string()},
                                    run.folder() / "out.txt", run.folder() / "err.txt");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kPowerCut) << "wait status " << status;
  clearFaults(run);
}

// The power cut at row 5's block write, on `station`'s device folder: the gauge stays in ROM mode,
// its record pending there.
void cutInRomMode(ScriptedRun& run, const ScriptedRun& station) {
  const std::size_t before = pendingRecords(station);
  cutAt(run, requestOf(healthyBusLog(), "w2@0x0b 0x01 0x05") + 1, onRootOf(station, run));
  ASSERT_EQ(pendingRecords(station), before + 1);
}

void cutInRomMode(ScriptedRun& run) { cutInRomMode(run, run); }

std::filesystem::path onlyRecord(const ScriptedRun& run) {
  return std::filesystem::directory_iterator(run.dfi("Interrupted"))->path();
}

// A record as an earlier tool wrote it, holding the bytes it programmed: here bytes that are no
// image of this folder, as in a record copied in from another one.
void writeRecordWithBytes(const std::filesystem::path& path, std::uint32_t version, const Image& bytes) {
  std::vector<std::uint8_t> record = {'D', 'F', 'I', 'J', 1, 0, 0, 0};
  for (int i = 0; i < 4; ++i) record.push_back(static_cast<std::uint8_t>(version >> (8 * i)));
  const std::u16string name = u"\\DFI\\QOV_R5_FW130_MP.dfi";
  for (int i = 0; i < 64; ++i) {
    const char16_t c = i < static_cast<int>(name.size()) ? name[i] : u'\0';
    record.push_back(static_cast<std::uint8_t>(c & 0xFF));
    record.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  record.insert(record.end(), bytes.begin(), bytes.end());
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t byte : record) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc = ~crc;
  for (int i = 0; i < 4; ++i) record.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
}

void writeSums(const ScriptedRun& run, const Image& image130) {
  const std::string sums = test::sha256Hex(test::image127()) + "  QOV_R5_FW127_DV3.dfi\n" +
                           test::sha256Hex(image130) + "  QOV_R5_FW130_MP.dfi\n";
  run.writeFile(run.dfi("SHA256SUMS"), Image(sums.begin(), sums.end()));
}

}  // namespace test::journal_runs
