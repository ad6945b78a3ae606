#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

// A message box as the logic asked for it. A box without a caption shows the platform's default.
struct MessageBoxRequest {
  std::u16string text;
  std::optional<std::u16string> caption;

  std::u16string shownCaption() const { return caption.value_or(u"Error"); }
  bool operator==(const MessageBoxRequest&) const = default;
};

// Shows a box and returns once it is answered (it has one OK button).
class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  virtual void show(const MessageBoxRequest& box) = 0;
};

// Tests: keeps every box and can act while one is open, as a person could with an ownerless box.
class RecordingPresenter final : public MessagePresenter {
 public:
  using Reaction = std::function<void(const MessageBoxRequest& box, std::size_t index)>;

  void show(const MessageBoxRequest& box) override;
  void onShow(Reaction reaction) { reaction_ = std::move(reaction); }

  const std::vector<MessageBoxRequest>& boxes() const { return boxes_; }
  std::vector<std::u16string> texts() const;
  void clear() { boxes_.clear(); }

 private:
  std::vector<MessageBoxRequest> boxes_;
  Reaction reaction_;
};

}  // namespace host
