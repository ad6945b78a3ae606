/*
 * Drives whole scripted runs against a simulated bus and checks the same invariants after each.
 * The first test counts the requests of a healthy run and uses that count to place a fault at each
 * position in turn. Each injected case gets its own ScriptedRun, and violations are gathered under
 * the case's name and reported after the loop, so one broken case doesn't hide the rest. The
 * second test covers a bus that is unusable from the start and looks at what the operator and the
 * gauge are left with.
 */
#include <gtest/gtest.h>

#include <iostream>

#include "tests/reliability/run_invariants.h"
#include "tests/reliability/watchdog.h"
#include "tests/support/scripted_run.h"

namespace {

using test::ScriptedRun;

constexpr std::chrono::seconds kRunLimit{60};

// Every request of a healthy run, from the first readout to the last confirmation read, failed
// once on its own and then with everything after it (the cable pulled).
TEST(FaultMatrix, NoBusFaultBreaksAnInvariant) {
  ScriptedRun healthy({.base = test::fastScratchBase()});
  const auto healthyResult = healthy.run();
  ASSERT_EQ(healthyResult.status, 0) << healthyResult.out << healthyResult.err;
  ASSERT_TRUE(test::invariantViolations(healthy, healthyResult, test::image130()).empty());
  const auto healthyLog = healthy.busLog();
  const auto requests = healthyLog.size();
  // The log's size bounds the loop below, so a healthy run cut short would shrink the matrix
  // unnoticed.
  ASSERT_GT(requests, 200u);
  // From the first readout to the last confirmation read.
  EXPECT_TRUE(healthyLog.front().starts_with("w1@0x55 0x14 r2 -> ")) << healthyLog.front();
  EXPECT_TRUE(healthyLog.back().starts_with("w1@0x55 0x00 r2 -> 0x01")) << healthyLog.back();

  int runs = 0;
  int injected = 0;
  std::vector<std::string> violations;
  // Requests count from 1, so k = requests hits the last one; 230 requests would give 460 runs.
  for (std::uint64_t k = 1; k <= requests; ++k) {
    for (const bool fromHereOn : {false, true}) {
      const std::string name =
          fromHereOn ? "fail_from_request " + std::to_string(k) : "fail_requests [" + std::to_string(k) + "]";
      ScriptedRun run({.base = test::fastScratchBase()});
      if (fromHereOn) {
        run.state->faults.failFromRequest = k;
      } else {
        run.state->faults.failRequests = {k};
      }
      ScriptedRun::Result result;
      {
        // The inner block ends the watchdog before the invariants are checked, so the limit covers
        // the run alone.
        const test::Watchdog watchdog(name, kRunLimit);
        result = run.run();
      }
      ++runs;
      injected += test::failedRequests(run.busLog());
      for (const auto& broken : test::invariantViolations(run, result, test::image130()))
        violations.push_back(name + ": " + broken);
    }
  }

  std::cout << "fault matrix: " << requests << " requests in a healthy run, " << runs << " runs, " << injected
            << " failed requests injected, " << violations.size() << " invariant violations" << std::endl;
  EXPECT_EQ(runs, static_cast<int>(2 * requests));
  // Each run should fail at least request k; a total below the run count means some fault never
  // fired.
  EXPECT_GE(injected, runs);
  for (const auto& broken : violations) ADD_FAILURE() << broken;
}

// The driver missing, and a driver that refuses every request: the run stops before ROM mode.
TEST(FaultMatrix, ABusThatNeverWorksIsRefusedAtTheGate) {
  for (const bool absent : {true, false}) {
    SCOPED_TRACE(absent ? "driver_absent" : "refuse_requests");
    ScriptedRun run({.base = test::fastScratchBase()});
    run.state->faults.driverAbsent = absent;
    // Exactly one of the two faults is set per pass.
    run.state->faults.refuseRequests = !absent;
    ScriptedRun::Result result;
    {
      const test::Watchdog watchdog(absent ? "driver_absent" : "refuse_requests", kRunLimit);
      result = run.run();
    }
    EXPECT_EQ(test::invariantViolations(run, result, test::image130()), std::vector<std::string>{});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(run.report()["boxes"].back()["text"], "Can't read charging current");
    EXPECT_FALSE(run.markerExists(true) || run.markerExists(false));
    std::string error;
    const auto state = run.stateAfter(error);
    ASSERT_TRUE(state) << error;
    EXPECT_FALSE(state->romMode);
    // A default SimState supplies the data flash the gauge must still hold.
    EXPECT_EQ(state->dataFlash, drivers::sim::SimState{}.dataFlash);
  }
}

}  // namespace
