#pragma once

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

}  // namespace qtui
