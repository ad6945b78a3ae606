/*
 * Draws a caption bar and border inside a message box, and darkens the dialog beneath it. The
 * BoxFrame constructor reserves the space in the box's layout margins, and paint later fills that
 * same space, so both depend on captionHeight_. The dimming is separate: a child widget of the
 * dialog that lasts as long as its DimmedDialog.
 */
#include "platform/qt/box_frame.h"

#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>

namespace qtui {

namespace {

constexpr int kFrameWidth = 2;
// The dialog under an open box shows through at about two thirds of its brightness.
constexpr int kShadeAlpha = 96;

// Shared by the constructor and paint, so the height measured is that of the font drawn.
QFont captionFont(const QWidget& box) {
  QFont bold = box.font();
  bold.setBold(true);
  return bold;
}

class Shade final : public QWidget {
 public:
  explicit Shade(QWidget* dialog) : QWidget(dialog) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(dialog->rect());
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, kShadeAlpha)); }
};

}  // namespace

// With a bold font 17 pixels high the caption takes 17 * 3 / 2 = 25, and a top margin of 9 becomes
// 9 + 25 + 2 = 36. The sums start from the current margins, so a second BoxFrame on the same box
// would widen them again.
BoxFrame::BoxFrame(QMessageBox& box) : captionHeight_(QFontMetrics(captionFont(box)).height() * 3 / 2) {
  if (QLayout* grid = box.layout()) {
    const QMargins margins = grid->contentsMargins();
    grid->setContentsMargins(margins.left() + kFrameWidth, margins.top() + captionHeight_ + kFrameWidth,
                             margins.right() + kFrameWidth, margins.bottom() + kFrameWidth);
  }
}

void BoxFrame::paint(QMessageBox& box) const {
  QPainter painter(&box);
  const QPalette& colours = box.palette();
  const QRect caption(0, 0, box.width(), captionHeight_ + kFrameWidth);
  painter.fillRect(caption, colours.color(QPalette::Highlight));
  painter.setPen(colours.color(QPalette::HighlightedText));
  painter.setFont(captionFont(box));
  const int padding = QFontMetrics(painter.font()).averageCharWidth();
  const QRect text = caption.adjusted(padding + kFrameWidth, kFrameWidth, -padding - kFrameWidth, 0);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(box.windowTitle(), Qt::ElideRight, text.width()));
  QPen edge(colours.color(QPalette::Highlight).darker(130), kFrameWidth);
  edge.setJoinStyle(Qt::MiterJoin);
  painter.setPen(edge);
  painter.setBrush(Qt::NoBrush);
  // A pen is centred on its line, so insetting by half its width keeps the full stroke inside the
  // box.
  painter.drawRect(
      QRectF(box.rect())
          .adjusted(kFrameWidth / 2.0, kFrameWidth / 2.0, -kFrameWidth / 2.0, -kFrameWidth / 2.0));
}

DimmedDialog::DimmedDialog(QWidget* dialog) {
  if (dialog == nullptr) return;
  shade_ = new Shade(dialog);
  shade_->show();
  shade_->raise();
}

// If the dialog went first, it deleted its child and the QPointer is null, which makes this delete
// do nothing.
DimmedDialog::~DimmedDialog() { delete shade_.data(); }

}  // namespace qtui
