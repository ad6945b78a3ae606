#include "platform/qt/dialog_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/widget_properties.h"

namespace qtui {

namespace {

QPushButton* doneButton(QWidget* parent, const std::function<void()>& onDone) {
  auto* done = new QPushButton(QStringLiteral("Done"), parent);
  done->setObjectName(kDoneButtonName);
  done->setAutoDefault(false);
  QObject::connect(done, &QPushButton::clicked, done, onDone);
  return done;
}

}  // namespace

DialogWindow::DialogWindow(const QString& title, const QFont& font, QSize clientSize,
                           std::function<void()> onClose)
    : client_(new QWidget(this)), onClose_(std::move(onClose)) {
  setObjectName(kDialogWindowName);
  setWindowTitle(title);
  setFont(font);
  client_->setObjectName(kClientAreaName);
  client_->setFixedSize(clientSize);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Centred where the window is wider than the client area: a landscape screen in full screen.
  layout->addWidget(client_, 0, Qt::AlignHCenter | Qt::AlignTop);
  layout->addStretch(1);
}

void DialogWindow::setClientSize(QSize size) { client_->setFixedSize(size); }

void DialogWindow::addCaptionBar(const std::function<void()>& onDone) {
  auto* bar = new QWidget(this);
  bar->setObjectName(kCaptionBarName);
  bar->setAutoFillBackground(true);
  QPalette colours = bar->palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Highlight));
  colours.setColor(QPalette::WindowText, colours.color(QPalette::HighlightedText));
  bar->setPalette(colours);

  auto* title = new QLabel(windowTitle(), bar);
  title->setTextFormat(Qt::PlainText);
  // Scaled up, a long title takes a second line rather than being cut.
  title->setWordWrap(true);
  // Only the weight is set, so the title follows the window's font when the dialog is scaled.
  QFont bold;
  bold.setBold(true);
  title->setFont(bold);

  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(6, 3, 3, 3);
  row->addWidget(title, 1);
  captionDone_ = doneButton(bar, onDone);
  row->addWidget(captionDone_);
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, bar);
  caption_ = bar;
}

void DialogWindow::addDoneRow(const std::function<void()>& onDone) {
  auto* bar = new QWidget(this);
  bar->setObjectName(kDoneRowName);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(6, 0, 6, 6);
  row->addStretch(1);
  row->addWidget(doneButton(bar, onDone));
  // Below the client area, above the stretch.
  static_cast<QVBoxLayout*>(layout())->insertWidget(1, bar);
}

void DialogWindow::sizeCaptionButtonLike(const QPushButton& model) {
  if (captionDone_ == nullptr) return;
  const QFontMetrics metrics(model.font());
  const int room = model.width() - metrics.horizontalAdvance(model.text());
  captionDone_->setFixedSize(
      QFontMetrics(captionDone_->font()).horizontalAdvance(captionDone_->text()) + room, model.height());
}

int DialogWindow::captionHeight() const { return caption_ != nullptr ? caption_->sizeHint().height() : 0; }

void DialogWindow::closeEvent(QCloseEvent* event) {
  // The dialog decides: its procedure ends it, and the renderer then takes the window away.
  event->ignore();
  if (onClose_) onClose_();
}

void DialogWindow::showClosing() {
  for (QPushButton* done : findChildren<QPushButton*>(kDoneButtonName)) {
    // Disabling a pressed button releases it: disabled first.
    done->setEnabled(false);
    done->setDown(true);
  }
}

}  // namespace qtui
