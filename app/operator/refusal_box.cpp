/*
 * Builds and shows the box for a start-up refusal: advice chosen by the kind of refusal, a blank
 * line, then the technical reason. The reason is cut out of the line written for the terminal,
 * converted to UTF-16, capitalised and given joiners inside its paths before it is appended.
 * showRefusal hands the finished text to the frontend's presenter.
 */
#include "app/operator/refusal_box.h"

#include <memory>

#include "platform/host/clock.h"
#include "platform/host/text.h"

namespace app {

namespace {

std::u16string_view adviceFor(Refusal refusal) {
  switch (refusal) {
    case Refusal::Setup:
      return u"Battery DFI Update is not set up right on this device, so it does not start.\n"
             u"Ask whoever looks after the device to correct what the line below names.";
    case Refusal::NoKey:
      return u"No battery can be updated here: this device has no full-access key for it.\n"
             u"Ask whoever looks after the device to set the key, then start Battery DFI Update again.";
    case Refusal::InUse:
      return u"This battery or its folder is in use by another Battery DFI Update.\n"
             u"Close the other one, or wait until its update has ended, then start again.";
    case Refusal::Reach:
      // Reach leaves the switch for the return at the end, which also serves a value outside the
      // enumerators.
      break;
  }
  return u"Battery DFI Update cannot reach the battery or its files, so it does not start.\n"
         u"Ask whoever looks after the device to check what the line below names.";
}

// A word joiner between the characters of every word that holds a '/', so that a line is never
// broken inside a path; it takes no room on screen.
std::u16string withPathsUnbroken(std::u16string_view line) {
  std::u16string kept;
  while (!line.empty()) {
    const auto end = line.find(u' ');
    const std::u16string_view word = line.substr(0, end);
    if (word.find(u'/') == std::u16string_view::npos) {
      kept += word;
    } else {
      for (std::size_t i = 0; i < word.size(); ++i) {
        // None goes before the first character, so the line can still break at the space before a
        // path; a/b gets two joiners.
        if (i > 0) kept += u'\u2060';
        kept += word[i];
      }
    }
    if (end == std::u16string_view::npos) break;
    kept += u' ';
    line.remove_prefix(end + 1);
  }
  return kept;
}

}  // namespace

std::u16string refusalText(Refusal refusal, std::string_view said) {
  constexpr std::string_view prefix = "battery-dfi-update: ";
  // The last prefix counts, and text without one is used whole: "battery-dfi-update: no bus
  // chosen" gives "no bus chosen".
  const auto start = said.rfind(prefix);
  std::string_view line = start == std::string_view::npos ? said : said.substr(start + prefix.size());
  while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  std::u16string technical = host::toUtf16(line);
  // Only a to z is raised, by arithmetic on the code; a reason that starts with a digit or a slash
  // stays as it is.
  if (!technical.empty() && technical.front() >= u'a' && technical.front() <= u'z')
    technical.front() = static_cast<char16_t>(technical.front() - u'a' + u'A');
  return std::u16string(adviceFor(refusal)) + u"\n\n" + withPathsUnbroken(technical);
}

void showRefusal(qtui::Frontend& frontend, Refusal refusal, std::string_view said) {
  frontend.presenter().show(host::MessageBoxRequest{refusalText(refusal, said), u"Error"});
}

}  // namespace app
