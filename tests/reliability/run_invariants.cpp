/*
 * Checks a finished run from the traces it leaves: exit status, report, saved gauge state, bus log
 * and marker files. Each broken rule adds one line to the returned list, so an empty list means
 * that all checks held. An unexpected exit status or an unreadable state ends the checks early,
 * while other violations accumulate.
 */
#include "tests/reliability/run_invariants.h"

#include <algorithm>
#include <array>

namespace test {

namespace {

constexpr const char* kFailed = " -> fail";
constexpr const char* kRomEntry = "w3@0x55 0x00 0x00 0x0f";
constexpr std::array<const char*, 3> kRomExit = {"w2@0x0b 0x00 0x0f", "w2@0x0b 0x64 0x0f",
                                                 "w2@0x0b 0x65 0x00"};

bool failed(const std::string& line) { return line.find(" fail") != std::string::npos; }

// The transfer as sent, whatever became of it.
std::string sent(const std::string& line) {
  const auto mark = line.find(kFailed);
  return mark == std::string::npos ? line : line.substr(0, mark);
}

}  // namespace

int failedRequests(const std::vector<std::string>& busLog) {
  return static_cast<int>(std::count_if(busLog.begin(), busLog.end(), failed));
}

std::vector<std::string> invariantViolations(const ScriptedRun& run, const ScriptedRun::Result& result,
                                             const Image& image) {
  std::vector<std::string> broken;
  if (result.status != 0 && result.status != 1) {
    broken.push_back("exit status " + std::to_string(result.status) + ": " + result.err);
    return broken;
  }
  const auto report = run.report();
  // A report without the field yields -1, which can't equal the 0 or 1 let through above, so it
  // counts as a disagreement.
  if (report.is_discarded() || report.value("exit_status", -1) != result.status)
    broken.push_back("the report is missing or disagrees with the exit status");
  std::string error;
  const auto state = run.stateAfter(error);
  if (!state) {
    broken.push_back("the state file is not whole: " + error);
    return broken;
  }
  const bool flashIsImage = std::equal(image.begin(), image.begin() + 1024, state->dataFlash.begin());

  const auto log = run.busLog();
  // The whole line must match, so an entry logged with a failure suffix doesn't count as having
  // entered ROM mode.
  const auto entry = std::find(log.begin(), log.end(), kRomEntry);
  if (entry != log.end()) {
    auto next = entry;
    bool exitWentThrough = true;
    for (const char* step : kRomExit) {
      // Each search resumes from the previous match, so the steps must appear in order, though
      // other transfers may lie between them. Comparing without the suffix lets a failed transfer
      // count as sent.
      next = std::find_if(next, log.end(), [step](const std::string& line) { return sent(line) == step; });
      if (next == log.end()) {
        broken.push_back("ROM mode was entered and the exit was not sent");
        break;
      }
      exitWentThrough = exitWentThrough && !failed(*next);
    }
    // A failed exit transfer excuses a gauge still in ROM mode; a missing one was reported above.
    if (next != log.end() && exitWentThrough && state->romMode)
      broken.push_back("the exit's transfers went through and the gauge is still in ROM mode");
  }

  const bool ok = run.markerExists(true);
  if (ok && !flashIsImage) broken.push_back("an OK marker with the data flash unlike the image");
  if (ok && run.markerExists(false)) broken.push_back("both markers");
  const bool success = endedInSuccess(report);
  if (success && !(flashIsImage && state->itEnabled))
    broken.push_back("a success box without the image in the data flash and Impedance Track running");
  // Status 0 and a success box must come together, so either one alone is a violation.
  if (success != (result.status == 0)) broken.push_back("the exit status disagrees with the final box");
  if (success != report.value("outcome", "").starts_with("success"))
    broken.push_back("the report's outcome disagrees with the final box");
  return broken;
}

}  // namespace test
