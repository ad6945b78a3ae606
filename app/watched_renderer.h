#pragma once

#include "platform/host/dialog_manager.h"

namespace app {

// Hears what a dialog does, as a person watching the screen would.
class DialogWatcher {
 public:
  virtual ~DialogWatcher() = default;
  virtual void opened(host::Dialog&) {}
  virtual void changed(host::Dialog&, const host::Control&) {}
};

// A renderer that lets a watcher see every change before the renderer it wraps draws it.
class WatchedRenderer final : public host::Renderer {
 public:
  WatchedRenderer(host::Renderer& inner, DialogWatcher& watcher) : inner_(inner), watcher_(watcher) {}

  void created(host::Dialog& dialog) override {
    inner_.created(dialog);
    watcher_.opened(dialog);
  }
  void shellInitialised(host::Dialog& dialog) override { inner_.shellInitialised(dialog); }
  void changed(host::Dialog& dialog, const host::Control& control) override {
    watcher_.changed(dialog, control);
    inner_.changed(dialog, control);
  }
  void timersChanged(host::Dialog& dialog) override { inner_.timersChanged(dialog); }
  void run(host::Dialog& dialog) override { inner_.run(dialog); }
  void destroyed(host::Dialog& dialog) override { inner_.destroyed(dialog); }
  void pause(host::Clock& clock, host::Milliseconds duration) override { inner_.pause(clock, duration); }

 private:
  host::Renderer& inner_;
  DialogWatcher& watcher_;
};

}  // namespace app
