#include "platform/qt/dialog_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/widget_properties.h"

namespace qtui {

DialogWindow::DialogWindow(const QString& title, const QFont& font, QSize clientSize,
                           std::function<void()> onClose)
    : client_(new QWidget(this)), onClose_(std::move(onClose)) {
  setObjectName(kDialogWindowName);
  setWindowTitle(title);
  setFont(font);
  client_->setObjectName(kClientAreaName);
  client_->setMinimumSize(clientSize);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(client_, 1);
}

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
  QFont bold = font();
  bold.setBold(true);
  title->setFont(bold);

  auto* done = new QPushButton(QStringLiteral("Done"), bar);
  done->setObjectName(kDoneButtonName);
  done->setAutoDefault(false);
  connect(done, &QPushButton::clicked, done, onDone);

  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(6, 3, 3, 3);
  row->addWidget(title, 1);
  row->addWidget(done);
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, bar);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  // The dialog decides: its procedure ends it, and the renderer then takes the window away.
  event->ignore();
  if (onClose_) onClose_();
}

}  // namespace qtui
