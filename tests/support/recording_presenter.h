#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/message_presenter.h"

namespace test {

// Keeps every box and can act while one is open, as a person could with an ownerless box.
class RecordingPresenter final : public host::MessagePresenter {
 public:
  using Reaction = std::function<void(const host::MessageBoxRequest& box, std::size_t index)>;

  void show(const host::MessageBoxRequest& box) override {
    boxes_.push_back(box);
    if (reaction_) reaction_(box, boxes_.size() - 1);
  }
  void onShow(Reaction reaction) { reaction_ = std::move(reaction); }

  const std::vector<host::MessageBoxRequest>& boxes() const { return boxes_; }
  std::vector<std::u16string> texts() const {
    std::vector<std::u16string> texts;
    texts.reserve(boxes_.size());
    for (const auto& box : boxes_) texts.push_back(box.text);
    return texts;
  }
  void clear() { boxes_.clear(); }

 private:
  std::vector<host::MessageBoxRequest> boxes_;
  Reaction reaction_;
};

}  // namespace test
