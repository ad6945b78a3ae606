#pragma once

#include <optional>
#include <string>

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

}  // namespace host
