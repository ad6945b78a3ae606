// The man page: its text written by hand, its option tags made from the option table.
#include "app/options/man_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/options/option_table.h"
#include "app/outcome/failure_cause.h"
#include "tests/support/scripted_run.h"

namespace {

// An unreadable page gives an empty text, which the search for the OPTIONS heading then reports.
std::string manPageSource() {
  std::ifstream in(BDU_MAN_PAGE);
  std::string text(std::istreambuf_iterator<char>(in), {});
  // roff writes a hyphen as \-.
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// A source with a marker line and one line of text for every option of the table, in its order.
std::vector<std::string> everyOptionsText() {
  std::vector<std::string> lines;
  for (const auto& option : app::kOptionTable) {
    lines.push_back(".\\\" option " + std::string(option.flag));
    lines.push_back("What " + std::string(option.flag) + " does.");
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

TEST(ManPage, TagsComeFromTheOptionTable) {
  const auto page = app::manPageWithOptions(".SH OPTIONS\n" + joined(everyOptionsText()) + ".SH SETTINGS\n");
  ASSERT_TRUE(page) << page.error().line;
  for (const char* tag : {".TP\n\\fB\\-\\-root\\fR \\fIdir\\fR\nWhat --root does.\n",
                          ".TP\n\\fB\\-\\-clock\\fR \\fBreal\\fR|\\fBvirtual\\fR\n",
                          ".TP\n\\fB\\-\\-check\\fR\n", ".TP\n\\fB\\-v\\fR, \\fB\\-\\-verbose\\fR\n"})
    EXPECT_NE(page->find(tag), std::string::npos) << tag << "\n" << *page;
  EXPECT_EQ(page->find("option --"), std::string::npos);
  EXPECT_TRUE(page->starts_with(".SH OPTIONS\n") && page->ends_with(".SH SETTINGS\n"));
}

TEST(ManPage, DefaultsAndTheAllowedCurrentAreWrittenFromTheTable) {
  auto lines = everyOptionsText();
  lines[9] = "Default: {default}.";  // --root, the fifth option
  lines.push_back(".\\\" {default} here is only a comment.");
  lines.push_back(".SH DESCRIPTION");
  lines.push_back("Starts at {allowed current}.");
  const auto page = app::manPageWithOptions(joined(lines));
  ASSERT_TRUE(page) << page.error().line;
  EXPECT_NE(page->find("\\fR\nDefault: /.\n"), std::string::npos) << *page;
  EXPECT_NE(page->find("\n.\\\" {default} here is only a comment.\n"), std::string::npos) << *page;
  EXPECT_NE(page->find("\nStarts at " + app::allowedCurrentText() + ".\n"), std::string::npos) << *page;
}

// A page that would drift from the table is not built: the writer names the line and the option.
TEST(ManPage, ASourceOutOfStepWithTheTableIsRefused) {
  auto missing = everyOptionsText();
  missing.erase(missing.end() - 2, missing.end());
  auto unknown = everyOptionsText();
  unknown.push_back(".\\\" option --colour");
  auto swapped = everyOptionsText();
  std::swap(swapped[0], swapped[2]);
  auto noDefault = everyOptionsText();
  noDefault[3] = "Default: {default}.";  // --list-adapters
  auto outsideOptions = everyOptionsText();
  // Each option's marker and text are two lines.
  const std::size_t lineAfterTheOptions = 2 * app::kOptionTable.size() + 1;
  outsideOptions.insert(outsideOptions.end(), {".SH FILES", "Default: {default}."});
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {missing, "no text for --rom-mode-firmware"},
      {unknown, "line " + std::to_string(lineAfterTheOptions) + ": --colour is no option of the tool"},
      {swapped, "line 1: --list-adapters is out of the option table's order, where --bus belongs"},
      {noDefault, "line 4: {default} where --list-adapters has no default"},
      {outsideOptions,
       "line " + std::to_string(lineAfterTheOptions + 1) + ": {default} where no option's text is"},
  };
  for (const auto& [lines, why] : cases) {
    const auto page = app::manPageWithOptions(joined(lines));
    ASSERT_FALSE(page) << why;
    EXPECT_NE(page.error().line.find(why), std::string::npos) << page.error().line;
  }
}

TEST(ManPage, NamesEveryLongOptionOfHelp) {
  test::ScriptedRun tool{test::kAsShipped};
  const auto help = tool.runExactly({"--help"}).out;
  const std::string page = manPageSource();
  const auto start = page.find(".SH OPTIONS");
  ASSERT_NE(start, std::string::npos);
  // Searching from `start + 1` steps over this heading to the next. If there is none, the length
  // becomes huge and substr() stops at the end of the text.
  const std::string optionsSection = page.substr(start, page.find(".SH ", start + 1) - start);
  std::set<std::string> options;
  const std::regex option(R"((--[a-z][a-z0-9-]*))");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
    options.insert((*it)[1]);
  // Guards against an empty or broken help text, with which the loop below would check nothing and
  // pass.
  EXPECT_GE(options.size(), 10u) << help;
  for (const auto& name : options) {
    // The lookahead demands the whole name, so an entry for --bus-log does not count as one for
    // --bus.
    EXPECT_TRUE(std::regex_search(optionsSection, std::regex(name + "(?![a-z0-9-])")))
        << name << " is not under OPTIONS in the man page";
  }
}

TEST(ManPage, RendersWithEverySection) {
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  // The fixed width keeps line breaks independent of the terminal, and errors join the output so
  // that a failure shows them.
  const std::string command = std::string("MANWIDTH=100 man -l -P cat '") + BDU_MAN_PAGE + "' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string rendered;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) rendered.append(buffer, got);
  EXPECT_EQ(pclose(pipe), 0) << rendered;
  // The position only moves forward, so a section found too early counts as missing. After a miss
  // it stays put, and later sections are still checked.
  std::size_t at = 0;
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "SETTINGS", "EXIT STATUS",
                              "FILES", "ENVIRONMENT", "EXAMPLES", "SEE ALSO"}) {
    // Newlines on both sides accept a heading alone on its line, not the same word within a
    // sentence.
    const auto found = rendered.find("\n" + std::string(section) + "\n", at);
    EXPECT_NE(found, std::string::npos) << section << " missing or out of order";
    if (found != std::string::npos) at = found;
  }
  for (const char* named : {"\\DFI\\Interrupted\\", "\\DFI\\SHA256SUMS", "\\DFI\\OK_DFI_Download.txt",
                            "BATTERY_DFI_FULL_ACCESS_KEY", "QT_QPA_PLATFORM", "i2ctransfer(8)"})
    EXPECT_NE(rendered.find(named), std::string::npos) << named;
  // The placeholder must have been replaced by the time the page is rendered.
  EXPECT_EQ(rendered.find("@PROJECT_VERSION@"), std::string::npos);
}

}  // namespace
