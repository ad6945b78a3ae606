#pragma once

#include <cstddef>
#include <string>

#include "platform/host/message_presenter.h"

namespace app {

// The logic's boxes on their way to the presenter that shows them: how many were shown, and the
// last one's text, which an update's record keeps.
class ShownBoxes final : public host::MessagePresenter {
 public:
  explicit ShownBoxes(host::MessagePresenter& shown) : shown_(shown) {}

  void show(const host::MessageBoxRequest& box) override {
    ++count_;
    last_ = box.text;
    shown_.show(box);
  }
  std::size_t count() const { return count_; }
  const std::u16string& lastText() const { return last_; }

 private:
  host::MessagePresenter& shown_;
  std::size_t count_ = 0;
  std::u16string last_;
};

}  // namespace app
