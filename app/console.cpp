/*
 * Prints whole lines and a progress position to one stream; on a terminal progress leaves its line
 * open, and line closes it before writing.
 */
#include "app/console.h"

#include "platform/host/text.h"

namespace app {

void Console::line(std::string_view text) {
  endProgressLine();
  out_ << text << '\n' << std::flush;
}

void Console::progress(int position, int high) {
  const std::string text = "progress: " + std::to_string(position) + "/" + std::to_string(high);
  if (terminal_) {
    // Erasing to the end of the line leaves no tail of a longer text, as when 100/100 is followed
    // by 0/100.
    out_ << "\r\x1b[K" << text << std::flush;
    progressLineOpen_ = true;
  } else {
    out_ << text << '\n' << std::flush;
  }
}

void Console::endProgressLine() {
  if (!progressLineOpen_) return;
  out_ << '\n';
  progressLineOpen_ = false;
}

std::string escapedText(std::u16string_view text) {
  std::string result;
  for (const char c : host::toUtf8(text)) {
    if (c == '\r') {
      result += "\\r";
    } else if (c == '\n') {
      result += "\\n";
    } else {
      result += c;
    }
  }
  return result;
}

std::string boxLine(const host::MessageBoxRequest& box) {
  return "box: [" + escapedText(box.shownCaption()) + "] " + escapedText(box.text);
}

}  // namespace app
