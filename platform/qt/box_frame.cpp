/*
 * Draws a caption bar and a border inside a message box. The constructor widens the layout's
 * margins to reserve the space, and paint() fills it using the same caption height, so the
 * contents stay clear of both.
 */
#include "platform/qt/box_frame.h"

#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>

namespace qtui {

namespace {

constexpr int kFrameWidth = 2;

QFont captionFont(const QWidget& box) {
  QFont bold = box.font();
  bold.setBold(true);
  return bold;
}

}  // namespace

// A bold font 16 pixels high gives a 24-pixel caption: the top margin grows by 26, the others by
// 2. Each construction adds to the margins again, so a box needs just one.
BoxFrame::BoxFrame(QMessageBox& box) : captionHeight_(QFontMetrics(captionFont(box)).height() * 3 / 2) {
  if (QLayout* grid = box.layout()) {
    const QMargins margins = grid->contentsMargins();
    grid->setContentsMargins(margins.left() + kFrameWidth, margins.top() + captionHeight_ + kFrameWidth,
                             margins.right() + kFrameWidth, margins.bottom() + kFrameWidth);
  }
}

void BoxFrame::paint(QMessageBox& box) const {
  // Qt lets a widget be painted only during its paint event, so call this from there.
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
  // The pen is centred on the outline, so insetting by half its width keeps the whole edge inside
  // the box.
  painter.drawRect(
      QRectF(box.rect())
          .adjusted(kFrameWidth / 2.0, kFrameWidth / 2.0, -kFrameWidth / 2.0, -kFrameWidth / 2.0));
}

}  // namespace qtui
