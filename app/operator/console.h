#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/tell.h"
#include "platform/host/message_presenter.h"

namespace app {

// The scripted operator's standard output: whole lines, and the progress bar's position as a line
// per change or, on a terminal, as one line redrawn in place.
class Console {
 public:
  Console(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void line(std::string_view text);
  void progress(int position, int high);

 private:
  void endProgressLine();

  std::ostream& out_;
  bool terminal_;
  bool progressLineOpen_ = false;
};

// The scripted operator's message boxes: each is printed and answered with OK at once.
class ConsolePresenter final : public host::MessagePresenter {
 public:
  explicit ConsolePresenter(Console& console) : console_(console) {}

  void show(const host::MessageBoxRequest& box) override;
  const std::vector<host::MessageBoxRequest>& boxes() const { return boxes_; }

 private:
  Console& console_;
  std::vector<host::MessageBoxRequest> boxes_;
};

// "box: [CAPTION] TEXT", the caption as shown; a console line shows its CR and LF as \r and \n.
std::string boxLine(const host::MessageBoxRequest& box);

}  // namespace app
