#pragma once

#include <atomic>
#include <optional>
#include <set>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/dialog.h"
#include "platform/host/dialog_template.h"
#include "platform/platform.h"

namespace host {

// The host's dialog manager: templates, classes, the running dialog and messages from outside.
class DialogManager final : public DialogInput {
 public:
  DialogManager(Renderer& renderer, Clock& clock);

  // Classes a template may name; the predefined controls and the progress bar are always there.
  void registerClass(std::u16string name);
  bool isRegistered(std::u16string_view name) const;

  INT_PTR runModal(const DialogTemplate& dialogTemplate, DLGPROC procedure, LPARAM parameter);

  Dialog* active() { return active_; }
  Renderer& renderer() { return renderer_; }
  Clock& clock() { return clock_; }

  // Messages that reach the dialog from outside (a signal handler may call this).
  void post(UINT message) { posted_.store(message); }

  bool tap(int id) override;
  void fireDueTimers() override;
  std::optional<Milliseconds> nextTimerDue() const override;
  bool deliverPosted() override;

 private:
  Renderer& renderer_;
  Clock& clock_;
  std::set<std::u16string, std::less<>> classes_;
  Dialog* active_ = nullptr;
  std::atomic<UINT> posted_{0};
};

}  // namespace host
