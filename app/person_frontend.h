#pragma once

#include <memory>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/dialog_manager.h"
#include "platform/host/message_presenter.h"

namespace app {

// The dialog and its message boxes on screen, for a person.
class PersonFrontend {
 public:
  virtual ~PersonFrontend() = default;
  virtual host::Renderer& renderer() = 0;
  virtual host::MessagePresenter& presenter() = 0;
  // Lets the screen's loop deliver the messages the manager receives from outside.
  virtual void attach(host::DialogManager& manager) = 0;
};

// Null with one line in `error` when there is no display to show the dialog on.
std::unique_ptr<PersonFrontend> openPersonFrontend(int& argc, char** argv, host::Clock& clock,
                                                   bool fullScreen, std::string& error);

}  // namespace app
