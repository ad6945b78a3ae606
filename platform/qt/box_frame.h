#pragma once

#include <QPointer>
#include <QWidget>

class QMessageBox;

namespace qtui {

// Where no window manager frames a box (a framebuffer, a full-screen kiosk), the box draws its
// own: a caption bar with its caption over a frame, so that it reads as a box over the dialog.
class BoxFrame {
 public:
  // Makes room for the caption bar above the box's own contents.
  explicit BoxFrame(QMessageBox& box);
  void paint(QMessageBox& box) const;

 private:
  int captionHeight_;
};

// The dialog dimmed while a box is open over it, so that the box stands out and the controls it
// covers read as beneath it. Taps still reach the dialog, as they do under an ownerless box.
class DimmedDialog {
 public:
  explicit DimmedDialog(QWidget* dialog);
  ~DimmedDialog();
  DimmedDialog(const DimmedDialog&) = delete;
  DimmedDialog& operator=(const DimmedDialog&) = delete;

 private:
  QPointer<QWidget> shade_;
};

}  // namespace qtui
