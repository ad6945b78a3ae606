// Every update, and every --check, leaves one entry in the system log, as a site gathers them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "tests/support/scripted_run.h"

namespace {

using Fields = std::map<std::string, std::string>;

// The digests expected in the sha256 field, for the FW127 and the FW130 image respectively.
constexpr const char* kSha127 = "510f4360411cf6474055a873cc9f6187c233cf125332e15a5d6ced569e03c94e";
constexpr const char* kSha130 = "caba2ec9898d1cddd9849909bb0f07d82be786271d78ac28c436f1e188dc7d2d";

// The entry's head as syslog(3) writes it (facility user), and its name=value fields.
struct Entry {
  int priority = -1;
  std::string line;
  Fields fields;
};

Entry parse(const std::string& datagram) {
  static const std::regex head(
      R"(^<(\d+)>[A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d battery-dfi-update\[(\d+)\]: (.*)$)");
  std::smatch match;
  Entry entry;
  if (!std::regex_match(datagram, match, head)) return entry;
  entry.priority = std::stoi(match[1]);
  EXPECT_EQ(std::stoi(match[2]), ::getpid());
  static const std::regex field(R"re((\w+)=("(?:[^"\\]|\\.)*"|[^ "]+)( |$))re");
  const std::string body = match[3];
  entry.line = body;
  std::string rest;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), field); it != std::sregex_iterator(); ++it) {
    std::string value = (*it)[2];
    if (value.front() == '"')
      value = std::regex_replace(value.substr(1, value.size() - 2), std::regex(R"(\\(.))"), "$1");
    entry.fields[(*it)[1]] = value;
    rest += it->str();
  }
  EXPECT_EQ(rest, body) << "every part of the entry is a field";
  return entry;
}

std::string hostName() {
  // Zero-filled and one byte longer than the size passed on, so the name is terminated even if
  // gethostname cuts it short.
  char name[HOST_NAME_MAX + 1] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

std::string version(test::ScriptedRun& tool) {
  // Takes what lies between the last space and the first newline, so it expects one line of
  // output. For "tool 1.2" and a newline, the space is at 4 and the newline at 8, which gives
  // three characters from position 5: "1.2".
  const auto shown = tool.runExactly({"--version"}).out;
  return shown.substr(shown.rfind(' ') + 1, shown.find('\n') - shown.rfind(' ') - 1);
}

struct UpdateCase {
  const char* name;
  const char* state;
  // Facility times eight plus severity: the user facility is 1, so 14 is 8 + 6, informational, for
  // a success, and 11 is 8 + 3, an error, for a failure.
  int priority;
  Fields expected;  // beside what every entry of these runs shares
};

TEST(SystemLog, EachUpdateLeavesOneEntryWithItsFieldsAndNeverTheKey) {
  const std::vector<UpdateCase> cases = {
      {"success",
       R"({"current_mA": 30})",
       14,
       {{"outcome", "success"},
        {"box", "Battery DFI update success !"},
        {"firmware", "0x3001"},
        {"image", "QOV_R5_FW130_MP.dfi"},
        {"sha256", kSha130}}},
      {"second attempt",
       R"({"current_mA": 30, "it_enable_delay_ms": 1500, "firmware_version": "0x2701"})",
       14,
       {{"outcome", "success-second-attempt"},
        {"box", "Battery DFI update success !!"},
        {"firmware", "0x2701"},
        {"image", "QOV_R5_FW127_DV3.dfi"},
        {"sha256", kSha127}}},
      {"Impedance Track never starts",
       R"({"current_mA": 30, "it_enable_delay_ms": null})",
       11,
       {{"outcome", "it-enable-fail"}, {"box", " IT Enable FAIL! "}, {"firmware", "0x3001"}}},
      {"an unknown firmware",
       R"({"current_mA": 30, "firmware_version": "0x0101"})",
       11,
       {{"outcome", "failed: the gauge reported firmware version 0x0101, which is neither 0x2701 nor 0x3001"},
        {"box", "DFI Downdload failed!\\r\\nPlease download again!"},
        {"firmware", "0x0101"},
        {"image", "none"},
        {"sha256", "none"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedRun tool{test::kAsShipped};
    // A key of its own, so that its words can be looked for.
    tool.writeSettings("full_access_key = 0xBEEF 0xCAFE\n");
    nlohmann::json state = nlohmann::json::parse(c.state);
    state["full_access_key"] = {"0xBEEF", "0xCAFE"};
    tool.writeState(state.dump());
    const auto report = tool.folder() / "report.json";
    tool.run({"--report", report.string()});

    const auto entries = tool.systemLog().entries();
    ASSERT_EQ(entries.size(), 1u);
    for (const char* word : {"beef", "BEEF", "cafe", "CAFE"})
      EXPECT_EQ(entries[0].find(word), std::string::npos);
    const Entry entry = parse(entries[0]);
    EXPECT_EQ(entry.priority, c.priority) << entries[0];
    Fields expected = {{"event", "update"},
                       {"tool", version(tool)},
                       {"host", hostName()},
                       {"bus", "sim"},
                       {"operator", "auto"},
                       {"firmware", "none"},
                       {"image", "QOV_R5_FW130_MP.dfi"},
                       {"sha256", kSha130}};
    for (const auto& [name, value] : c.expected) expected[name] = value;
    expected["duration_s"] = entry.fields.count("duration_s") ? entry.fields.at("duration_s") : "";
    // What the host said depends on the machine's login manager.
    expected["notes"] = entry.fields.count("notes") ? entry.fields.at("notes") : "";
    EXPECT_EQ(entry.fields, expected) << entries[0];
    EXPECT_GT(std::stod(expected["duration_s"]), 2.0) << "the run's own clock: the confirmation waits 2.4 s";

    // The report carries the same line.
    std::ifstream in(report);
    EXPECT_EQ(nlohmann::json::parse(in)["log_line"], entry.line);
  }
}

TEST(SystemLog, NoUpdateNoEntry) {
  test::ScriptedRun tool{test::kAsShipped};
  // The same current as in the check below. An update that cannot start leaves no entry, whereas a
  // check that finds the same thing does.
  tool.writeState(R"({"current_mA": 480})");
  EXPECT_EQ(tool.run({}).status, 1);
  EXPECT_TRUE(tool.systemLog().entries().empty());
}

TEST(SystemLog, ACheckLeavesItsEntryToo) {
  test::ScriptedRun tool{test::kAsShipped};
  tool.writeState(R"({"current_mA": 480})");
  const auto result = tool.run({"--check"});
  EXPECT_EQ(result.status, 1);
  const auto entries = tool.systemLog().entries();
  ASSERT_EQ(entries.size(), 1u);
  const Entry entry = parse(entries[0]);
  // A check that finds that no update can start is logged at error priority, like a failed update.
  // The image is identified all the same, so its digest is present, while box is "none".
  EXPECT_EQ(entry.priority, 11);
  EXPECT_EQ(entry.fields.at("event"), "check");
  EXPECT_EQ(entry.fields.at("outcome"), "cannot-start: the charging current is 480 mA, not 0 to 59 mA");
  EXPECT_EQ(entry.fields.at("sha256"), kSha130);
  EXPECT_EQ(entry.fields.at("box"), "none");
}

TEST(SystemLog, ALoggerThatCannotBeReachedIsSaidAndTheRunStandsAsItWas) {
  test::ScriptedRun tool{test::kAsShipped};
  tool.writeState(R"({"current_mA": 30})");
  // Nothing is ever created at this path, so sending the entry fails with "No such file or
  // directory".
  const auto missing = tool.folder() / "no-logger";
  const auto result = tool.run({"--syslog-socket", missing.string()});
  // The update's own result decides the exit status; the lost entry shows up only on the error
  // stream.
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "battery-dfi-update: the system log did not take the update's entry: " +
                            missing.string() + ": No such file or directory\n");
  EXPECT_TRUE(tool.systemLog().entries().empty());
}

// A logger that takes nothing (its queue full, or stuck): the run ends as it would, saying so once.
TEST(SystemLog, ALoggerWhoseQueueIsFullNeverHoldsTheRun) {
  struct Case {
    const char* name;
    const char* state;
    std::vector<std::string> extra;
    int status;
    const char* closing;
    const char* event;
  };
  const std::vector<Case> cases = {
      {"an update", R"({"current_mA": 30})", {}, 0, "result: the update succeeded", "update"},
      {"a check", R"({"current_mA": 480})", {"--check"}, 1, "check: no update can start: ", "check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedRun tool{test::kAsShipped};
    tool.writeState(c.state);
    host::UniqueFd filler(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, tool.systemLog().path().c_str());
    int sent = 0;
    // Fills the logger's queue with one-byte datagrams until a send that does not wait is refused.
    // Nothing reads the socket meanwhile, so the queue is still full when the tool runs.
    while (::sendto(filler.get(), "x", 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address),
                    sizeof address) == 1)
      ++sent;
    // EAGAIN shows that the loop ended because the queue was full, not because the address was
    // wrong; the count below shows that the socket did accept datagrams.
    ASSERT_EQ(errno, EAGAIN);
    ASSERT_GT(sent, 0);
    const auto result = tool.runExactly(tool.arguments(c.extra));
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.out.find(c.closing), std::string::npos) << result.out;
    // The whole error stream is compared, so a second warning or any other line would fail the
    // test.
    EXPECT_EQ(result.err, std::string("battery-dfi-update: the system log did not take the ") + c.event +
                              "'s entry: " + tool.systemLog().path().string() + ": its queue is full\n");
  }
}

TEST(SystemLog, AFieldWithControlCharactersStaysOnTheEntrysOneLine) {
  test::ScriptedRun tool{test::kAsShipped};
  tool.writeState(R"({"current_mA": 30})");
  // Found nowhere: the outcome repeats the image's path under this root.
  const auto root = tool.folder() / "odd\nroot\x1b[2J outcome=success";
  std::filesystem::create_directories(root / "DFI");
  auto arguments = tool.arguments();
  *(std::find(arguments.begin(), arguments.end(), "--root") + 1) = root.string();
  EXPECT_EQ(tool.runExactly(arguments).status, 1);
  const auto entries = tool.systemLog().entries();
  ASSERT_EQ(entries.size(), 1u);
  // The cast keeps bytes above 0x7f from turning negative where char is signed, which would make
  // them count as control characters.
  for (const char c : entries[0])
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << entries[0];
  const Entry entry = parse(entries[0]);
  EXPECT_TRUE(entry.fields.at("outcome").starts_with("failed: the image ")) << entries[0];
  // The newline and the escape character appear as visible \n and \e, and " outcome=success" stays
  // inside the quoted value instead of replacing the real outcome.
  EXPECT_NE(entry.fields.at("outcome").find("odd\\nroot\\e[2J outcome=success/DFI/"), std::string::npos)
      << entries[0];
}

}  // namespace
