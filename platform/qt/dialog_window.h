#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

namespace qtui {

// The dialog's top-level window: an optional caption bar over the client area that holds the
// controls. Closing it by the window manager does not close it; it asks `onClose` instead.
class DialogWindow final : public QWidget {
 public:
  DialogWindow(const QString& title, const QFont& font, QSize clientSize, std::function<void()> onClose);

  QWidget* client() const { return client_; }
  // The shell's caption bar: the title and a Done button.
  void addCaptionBar(const std::function<void()>& onDone);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* client_;
  std::function<void()> onClose_;
};

}  // namespace qtui
