#pragma once

#include <vector>

#include "app/console.h"
#include "platform/host/message_presenter.h"

namespace app {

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

}  // namespace app
