/*
 * Stores each box before the reaction runs, so the reaction already finds it in boxes() at the
 * index it is given.
 */
#include "platform/host/message_presenter.h"

namespace host {

void RecordingPresenter::show(const MessageBoxRequest& box) {
  boxes_.push_back(box);
  if (reaction_) reaction_(box, boxes_.size() - 1);
}

std::vector<std::u16string> RecordingPresenter::texts() const {
  std::vector<std::u16string> texts;
  texts.reserve(boxes_.size());
  for (const auto& box : boxes_) texts.push_back(box.text);
  return texts;
}

}  // namespace host
