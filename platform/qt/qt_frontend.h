#pragma once

#include <memory>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/dialog.h"
#include "platform/host/dialog_template.h"
#include "platform/host/message_presenter.h"
#include "platform/linux/result.h"

namespace qtui {

// The dialog and message boxes on screen. Lives in a module of its own, so that runs without a
// person at the screen never load Qt.
class Frontend {
 public:
  virtual ~Frontend() = default;
  virtual host::Renderer& renderer() = 0;
  virtual host::MessagePresenter& presenter() = 0;
  // Appended to the title of each dialog shown from now on, in the window manager's title bar and
  // in the caption drawn in full screen.
  virtual void setTitleSuffix(const std::u16string& suffix) = 0;
  // Drawn across each dialog shown from now on, in the tallest strip its controls leave free, so
  // that no title bar's room decides whether it can be read; empty for none.
  virtual void setBand(const std::u16string& text) = 0;
  // A box shown before any dialog, in full screen, reads and taps as this template's dialog would
  // on the screen: its font and its button's size at the dialog's scale.
  virtual void lookLike(const host::DialogTemplate& dialogTemplate) = 0;
};

struct FrontendOptions {
  host::Clock& clock;   // serves the dialog's timers; outlives the frontend
  bool fullScreen;      // full screen even on a desktop platform
  int heldSignal = -1;  // readable once a held signal asks the open box to be answered
};

// Loads the Qt module (beside the executable, or in ../lib/battery-dfi-update from it) and starts
// Qt; Qt sees only the program name argv[0]. At most one frontend per process; it must outlive
// every dialog manager that uses its renderer. Fails, in one line, when there is no display or the
// module cannot be loaded.
host::Result<std::unique_ptr<Frontend>> loadFrontend(int& argc, char** argv, const FrontendOptions& options);

}  // namespace qtui
