#include "app/operator/console.h"

#include "platform/host/text.h"

namespace app {

void Console::line(std::string_view text) {
  endProgressLine();
  out_ << host::printable(text) << '\n' << std::flush;
}

void Console::progress(int position, int high) {
  const std::string text = "progress: " + std::to_string(position) + "/" + std::to_string(high);
  if (terminal_) {
    out_ << "\r\x1b[K" << text << std::flush;
    // The text has no newline yet; without this flag the next line would be appended to it.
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

void ConsolePresenter::show(const host::MessageBoxRequest& box) {
  boxes_.push_back(box);
  console_.line(boxLine(box));
}

std::string boxLine(const host::MessageBoxRequest& box) {
  return "box: [" + host::toUtf8(box.shownCaption()) + "] " + host::toUtf8(box.text);
}

}  // namespace app
