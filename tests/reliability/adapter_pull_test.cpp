// The adapter pulled out at any moment of an update: the key reaches no output, no record is made
// for a subcommand that cannot be sent, the cause names the pull, and the next run, the adapter
// plugged in again, finishes the battery.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/reliability/journal_runs.h"

namespace {

using test::ScriptedRun;
using namespace test::journal_runs;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(AdapterPull, AtEveryMomentTheCauseIsThePullAndTheNextRunFinishes) {
  const auto& healthy = healthyBusLog();
  const std::uint64_t key = requestOf(healthy, "w3@0x55 0x00 ****");
  const std::uint64_t exit = requestOf(healthy, "w2@0x0b 0x64 0x0f");
  struct Case {
    const char* name;
    std::uint64_t request;
    const char* cause;
    std::size_t recordsLeft;
    // The battery never left its normal mode: the record of a subcommand lost in flight stays.
    std::size_t recordsAfterTheNextRun;
  };
  const std::string beforeTheSubcommand = "before the ROM-mode subcommand: the battery is in its normal mode";
  const std::string inRomMode =
      "and the battery may be in ROM mode: plug it in again and run the tool, which resumes it";
  const std::vector<Case> cases = {
      {"at the key's first word", key, beforeTheSubcommand.c_str(), 0, 0},
      {"at the key's second word", key + 1, beforeTheSubcommand.c_str(), 0, 0},
      {"at the ROM-mode subcommand", key + 2, inRomMode.c_str(), 1, 1},
      {"in ROM mode, at row 5", requestOf(healthy, "w2@0x0b 0x01 0x05") + 1, inRomMode.c_str(), 1, 0},
      {"at the ROM-mode exit", exit, inRomMode.c_str(), 1, 0},
      {"at the Impedance Track enable", requestOf(healthy, "w3@0x55 0x00 0x21 0x00"),
       "after the battery left ROM mode: plug it in again and run the tool", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRun run({.base = test::fastScratchBase()});
    run.state->faults.unplugAtRequest = c.request;
    const auto pulled = run.run();
    EXPECT_EQ(pulled.status, 1) << pulled.out;
    EXPECT_TRUE(contains(run.report()["cause"].get<std::string>(), c.cause)) << run.report()["cause"];
    EXPECT_TRUE(contains(pulled.out, c.cause)) << pulled.out;
    std::ifstream log(run.busLogPath());
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(contains(logged, "0x34 0x12") || contains(logged, "0x78 0x56")) << "the key in the bus log";
    EXPECT_EQ(pendingRecords(run), c.recordsLeft);
    clearFaults(run);
    const auto again = run.runExactly(run.arguments());
    EXPECT_EQ(finishedBattery(run, again), "");
    EXPECT_EQ(pendingRecords(run), c.recordsAfterTheNextRun) << again.out << again.err;
  }
}

}  // namespace
