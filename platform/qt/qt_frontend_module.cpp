// The Qt module's entry: the one place that starts Qt.
#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/qt/module_entry.h"
#include "platform/qt/platform_plugin.h"
#include "platform/qt/platform_probe.h"
#include "platform/qt/qt_message_presenter.h"
#include "platform/qt/qt_renderer.h"

namespace qtui {

namespace {

// Device platforms: one screen and no window manager, so the dialog takes the whole screen.
bool onDevicePlatform() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("eglfs") || platform == QLatin1String("linuxfb");
}

// Device platforms have no platform theme, so Qt would fall back to the Windows style and a 12 pt
// default font: the dialog and its boxes would look unlike the desktop's. Give them the generic
// theme's.
void lookAsOnADesktop() {
  if (!onDevicePlatform()) return;
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
}

class QtFrontend final : public Frontend {
 public:
  QtFrontend(char* programName, std::string platform, const FrontendOptions& options)
      : platform_(std::move(platform)),
        arguments_{programName, platformOption_, platform_.data(), nullptr},
        application_(argumentCount_, arguments_),
        // Each holds the other, made with it: neither calls the other before both are made.
        renderer_(options.clock, options.fullScreen || onDevicePlatform(), presenter_),
        // A box over the full-screen dialog is drawn inside its window, on every platform: a window
        // system would place a window of its own and may raise its panel for it, and a framebuffer
        // composes a window of its own over the whole screen.
        presenter_(renderer_, options.heldSignal) {
    lookAsOnADesktop();
    // The icon the desktop entry names, so the window and the launcher look alike.
    QIcon icon;
    for (const char* size : {"16", "32", "48"})
      icon.addFile(QStringLiteral(":/icons/battery-dfi-update-%1.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral("battery-dfi-update"));
  }

  host::Renderer& renderer() override { return renderer_; }
  host::MessagePresenter& presenter() override { return presenter_; }
  void setTitleSuffix(const std::u16string& suffix) override {
    renderer_.setTitleSuffix(QString::fromStdU16String(suffix));
  }
  void setBand(const std::u16string& text) override { renderer_.setBand(QString::fromStdU16String(text)); }
  void lookLike(const host::DialogTemplate& dialogTemplate) override { renderer_.lookLike(dialogTemplate); }

 private:
  // Qt keeps references to these for the application's whole life. Qt starts on the platform
  // that was checked, whatever it would have chosen itself.
  std::string platform_;
  char platformOption_[10] = "-platform";
  int argumentCount_ = 3;
  char* arguments_[4];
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
  std::string platform =
      qtui::startablePlatform(qtui::currentDisplayEnvironment(), qtui::platformPluginInstalled, error);
  if (platform.empty()) return;
  frontend = std::make_unique<qtui::QtFrontend>(programName, std::move(platform), options);
}

static_assert(std::is_same_v<decltype(&bdu_qt_create_frontend), qtui::ModuleEntry>,
              "the loader calls the entry through this type");
