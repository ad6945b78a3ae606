#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

class QPushButton;

namespace qtui {

// The dialog's top-level window: the client area that holds the controls, and the shell's Done.
// Closing it by the window manager does not close it; it asks `onClose` instead.
class DialogWindow final : public QWidget {
 public:
  DialogWindow(const QString& title, const QFont& font, QSize clientSize, std::function<void()> onClose);

  QWidget* client() const { return client_; }
  // The client area at this size; what the window has beyond it shows the dialog's background.
  void setClientSize(QSize size);
  // Full screen, as on the device: the shell's caption bar over the client area, with the title
  // and Done.
  void addCaptionBar(const std::function<void()>& onDone);
  // On a desktop the window manager's title bar carries the title: Done sits below the controls,
  // where dialogs keep their buttons.
  void addDoneRow(const std::function<void()>& onDone);
  // The caption bar's Done at `model`'s height, with the room `model` leaves beside its text.
  void sizeCaptionButtonLike(const QPushButton& model);
  // The height of whatever is drawn above the client area.
  int captionHeight() const;
  // Done was heard, but the handling in progress returns first: Done stays pressed and takes no
  // more taps until the dialog closes.
  void showClosing();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* client_;
  QWidget* caption_ = nullptr;
  QPushButton* captionDone_ = nullptr;
  std::function<void()> onClose_;
};

}  // namespace qtui
