// The Qt module's entry: the one place that starts Qt.
#include <QApplication>
#include <QGuiApplication>

#include "platform/qt/module_entry.h"
#include "platform/qt/qt_message_presenter.h"
#include "platform/qt/qt_renderer.h"

namespace qtui {

namespace {

// Device platforms: one screen and no window manager, so the dialog takes the whole screen.
bool onDevicePlatform() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("eglfs") || platform == QLatin1String("linuxfb");
}

class QtFrontend final : public Frontend {
 public:
  QtFrontend(char* programName, const FrontendOptions& options)
      : arguments_{programName, nullptr},
        application_(argumentCount_, arguments_),
        renderer_(options.clock, options.fullScreen || onDevicePlatform()) {}

  host::Renderer& renderer() override { return renderer_; }
  host::MessagePresenter& presenter() override { return presenter_; }
  void attach(host::DialogManager& manager) override { renderer_.setManager(&manager); }

 private:
  // Qt keeps references to these for the application's whole life.
  int argumentCount_ = 1;
  char* arguments_[2];
  QApplication application_;
  QtRenderer renderer_;
  QtMessagePresenter presenter_;
};

}  // namespace

}  // namespace qtui

extern "C" __attribute__((visibility("default"))) void bdu_qt_create_frontend(
    int& argc, char** argv, const qtui::FrontendOptions& options, std::unique_ptr<qtui::Frontend>& frontend,
    std::string& error) {
  if (QCoreApplication::instance() != nullptr) {
    error = "the dialog's Qt application is started already";
    return;
  }
  static char defaultName[] = "battery-dfi-update";
  char* programName = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : defaultName;
  frontend = std::make_unique<qtui::QtFrontend>(programName, options);
}
