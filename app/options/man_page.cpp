#include "app/options/man_page.h"

#include <algorithm>
#include <cctype>

#include "app/options/option_table.h"

namespace app {

namespace {

constexpr std::string_view kMarker = ".\\\" option ";
constexpr std::string_view kComment = ".\\\"";

// roff prints a plain "-" as a hyphen, which copies badly into a shell.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
}

bool isPlaceholder(std::string_view word) {
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isupper(c); });
}

// "--clock real|virtual": the flags in bold, a placeholder (FILE) in italics, the words to type in bold.
std::string tagOf(const OptionSpec& option) {
  std::string tag = "\\fB" + escaped(option.flag) + "\\fR";
  if (!option.shortFlag.empty()) tag = "\\fB" + escaped(option.shortFlag) + "\\fR, " + tag;
  if (option.form == OptionForm::Switch) return tag;
  tag += ' ';
  const std::string_view words = option.typeName;
  for (std::size_t start = 0;;) {
    const auto bar = words.find('|', start);
    const std::string_view word = words.substr(start, bar == std::string_view::npos ? bar : bar - start);
    if (isPlaceholder(word)) {
      std::string lower(word);
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      tag += "\\fI" + escaped(lower) + "\\fR";
    } else {
      tag += "\\fB" + escaped(word) + "\\fR";
    }
    if (bar == std::string_view::npos) break;
    tag += '|';
    start = bar + 1;
  }
  return tag;
}

bool isOption(std::string_view flag) {
  return std::any_of(kOptionTable.begin(), kOptionTable.end(),
                     [flag](const OptionSpec& option) { return option.flag == flag; });
}

}  // namespace

host::Result<std::string> manPageWithOptions(std::string_view source) {
  std::string page;
  std::size_t next = 0;
  int lineNumber = 0;
  // The option whose text the lines are, until the next section.
  const OptionSpec* textOf = nullptr;
  while (!source.empty()) {
    ++lineNumber;
    const auto end = source.find('\n');
    const std::string_view line = source.substr(0, end);
    source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
    const std::string at = "line " + std::to_string(lineNumber) + ": ";
    if (!line.starts_with(kMarker)) {
      if (line.starts_with(kComment)) {
        page.append(line).append("\n");
        continue;
      }
      if (line.starts_with(".SH")) textOf = nullptr;
      const std::string_view defaultValue = textOf != nullptr ? textOf->defaultValue : std::string_view();
      if (line.find(kDefaultMark) != std::string_view::npos && defaultValue.empty())
        return host::Failure{at + std::string(kDefaultMark) + " where " +
                             (textOf != nullptr ? std::string(textOf->flag) + " has no default"
                                                : std::string("no option's text is"))};
      page.append(writtenIn(line, escaped(defaultValue))).append("\n");
      continue;
    }
    const std::string_view flag = line.substr(kMarker.size());
    if (!isOption(flag)) return host::Failure{at + std::string(flag) + " is no option of the tool"};
    if (next == kOptionTable.size() || kOptionTable[next].flag != flag)
      return host::Failure{
          at + std::string(flag) + " is out of the option table's order, where " +
          (next == kOptionTable.size() ? std::string("no option") : std::string(kOptionTable[next].flag)) +
          " belongs"};
    textOf = &kOptionTable[next++];
    page += ".TP\n" + tagOf(*textOf) + "\n";
  }
  if (next < kOptionTable.size())
    return host::Failure{"no text for " + std::string(kOptionTable[next].flag) + " and the options after it"};
  return page;
}

}  // namespace app
