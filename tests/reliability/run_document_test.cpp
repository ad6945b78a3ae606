// Every kind of run writes one JSON document of one schema, as the README's table gives it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/reliability/journal_runs.h"
#include "tests/support/run_document_schema.h"
#include "tests/support/scripted_run.h"

namespace {

using test::ScriptedRun;

// Runs the tool once for each row of a table, each time on a fresh scripted gauge, and compares
// the JSON report it leaves with what that row expects. A row's `prepare` shapes the gauge's state
// and its `extra` adds the arguments, so the same current of 480 mA gives a failed update, one
// that gave up waiting or a failed check. The schema is checked on the whole document first, then
// the fields that differ between kinds of run.
TEST(RunDocument, EveryKindOfRunWritesTheSchemaTheReadmeGives) {
  struct Case {
    std::string name;
    std::function<void(ScriptedRun&)> prepare;
    std::vector<std::string> extra;
    std::string event;
    std::string outcome;
    int status;
    bool logged;
  };
  const std::vector<Case> cases = {
      {"a success", [](ScriptedRun&) {}, {}, "update", "success", 0, true},
      {"the current too high",
       [](ScriptedRun& run) { run.writeState(R"({"current_mA": 480})"); },
       {},
       "update",
       "failure",
       1,
       false},
      {"the current never falls",
       [](ScriptedRun& run) { run.writeState(R"({"current_mA": 480})"); },
       {"--wait-current", "5"},
       "update",
       "gave-up",
       1,
       false},
      {"an erase refused",
       [](ScriptedRun& run) { run.writeState(R"({"current_mA": 30, "faults": {"erase_failures": 3}})"); },
       {},
       "update",
       "failure",
       1,
       true},
      {"a battery in ROM mode with no record",
       [](ScriptedRun& run) { run.writeState(R"({"current_mA": 30, "rom_mode": true})"); },
       {},
       "update",
       "failure",
       1,
       true},
      {"a resume",
       [](ScriptedRun& run) { test::journal_runs::cutInRomMode(run); },
       {},
       "update",
       "success",
       0,
       true},
      {"a check that could start", [](ScriptedRun&) {}, {"--check"}, "check", "success", 0, true},
      {"a check of a resume",
       [](ScriptedRun& run) { test::journal_runs::cutInRomMode(run); },
       {"--check"},
       "check",
       "success",
       0,
       true},
      {"a check that could not start",
       [](ScriptedRun& run) { run.writeState(R"({"current_mA": 480})"); },
       {"--check"},
       "check",
       "failure",
       1,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRun run({.base = test::fastScratchBase()});
    // Comes before `prepare`, so that the rows with an empty `prepare` have a gauge state too.
    run.writeState();
    c.prepare(run);
    const auto result = run.runExactly(run.arguments(c.extra));
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    const auto document = run.report();
    EXPECT_EQ(test::runDocumentMismatches(document), "");
    EXPECT_EQ(document["event"], c.event);
    EXPECT_EQ(document["outcome"], c.outcome);
    EXPECT_EQ(document["exit_status"], c.status);
    // Both sides are booleans, so this holds in both directions: status 0 demands a null cause,
    // and status 1 demands one that is not null.
    EXPECT_EQ(document["cause"].is_null(), c.status == 0) << document["cause"];
    EXPECT_EQ(document["log_line"].is_null(), !c.logged);
    // The section of the other event must be null: an update leaves "check" null, and a check
    // leaves "update" null.
    EXPECT_EQ(document[c.event == "update" ? "check" : "update"], nullptr);
    // A null image is accepted for every row; one that is given must name an absolute path that
    // still exists after the run.
    if (!document["image"].is_null()) {
      const std::filesystem::path image = document["image"]["path"].get<std::string>();
      EXPECT_TRUE(image.is_absolute()) << image;
      EXPECT_TRUE(std::filesystem::exists(image)) << image;
    }
    for (const auto& record : document["pending_records"])
      EXPECT_TRUE(std::filesystem::path(record["path"].get<std::string>()).is_absolute()) << record;
  }
}

}  // namespace
