/*
 * Keeps a copy of each box, then prints it as one console line without waiting for input.
 */
#include "app/console_presenter.h"

namespace app {

void ConsolePresenter::show(const host::MessageBoxRequest& box) {
  boxes_.push_back(box);
  console_.line(boxLine(box));
}

}  // namespace app
