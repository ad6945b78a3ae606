#include "platform/qt/qt_message_presenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSocketNotifier>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "platform/qt/box_frame.h"
#include "platform/qt/qt_renderer.h"
#include "platform/qt/title_bar_room.h"
#include "platform/qt/widget_properties.h"

namespace qtui {

namespace {

// Without an owner, so that it disables nothing, but placed over the dialog as an owned box is.
class CentredBox final : public QMessageBox {
 public:
  CentredBox(const QString& caption, const QString& text, QWidget* over)
      : QMessageBox(QMessageBox::NoIcon, caption, text, QMessageBox::Ok), over_(over) {
    // The device's OK is a word alone; some styles add an icon to it on a desktop.
    if (QAbstractButton* ok = button(QMessageBox::Ok)) ok->setIcon(QIcon());
  }

  void takeLook(const BoxLook& look) {
    setFont(look.font);
    if (QLayout* grid = layout()) {
      const QMargins margins = grid->contentsMargins();
      grid->setContentsMargins(look.scale.apply(margins.left()), look.scale.apply(margins.top()),
                               look.scale.apply(margins.right()), look.scale.apply(margins.bottom()));
      grid->setSpacing(look.scale.apply(grid->spacing()));
    }
    if (QAbstractButton* ok = button(QMessageBox::Ok); ok != nullptr && look.button.isValid())
      ok->setMinimumSize(look.button);
    if (!look.ownFrame) return;
    layOutAsTheDevice();
    frame_.emplace(*this);
    // Drawn inside the dialog's window, as the device draws a box over its dialog: no compositor
    // or window manager places it elsewhere, nor raises a panel over the full-screen dialog for a
    // window of its own.
    if (over_ == nullptr || !over_->isVisible()) return;
    setParent(over_, Qt::Widget);
    // A window's background is its own; a widget inside one paints it itself.
    setAutoFillBackground(true);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    // The box takes its final size here; the window is mapped only afterwards.
    QMessageBox::showEvent(event);
    if (over_ == nullptr || !over_->isVisible()) return;
    if (!isWindow()) {
      raise();
      placeOverTheDialog();
      // The keys are the box's while it is open, as a box of its own window would take them.
      if (QAbstractButton* ok = button(QMessageBox::Ok)) ok->setFocus(Qt::OtherFocusReason);
      return;
    }
    // Its transient child all the same: a compositor that places windows itself (Wayland) puts the
    // box over the dialog, and a window manager keeps it there.
    if (windowHandle() != nullptr) windowHandle()->setTransientParent(over_->windowHandle());
    placeOverTheDialog();
  }

  bool event(QEvent* event) override {
    const QSize before = size();
    const bool handled = QMessageBox::event(event);
    // The box sizes itself anew on each layout request, the first one after it is shown included:
    // it widens again, about the same centre.
    if (frame_ && event->type() == QEvent::LayoutRequest && isVisible() && over_ != nullptr &&
        over_->isVisible()) {
      keepLinesWhole();
      const QSize grown = size() - before;
      if (!grown.isNull()) move(pos() - QPoint(grown.width() / 2, grown.height() / 2));
    }
    return handled;
  }

  void paintEvent(QPaintEvent* event) override {
    QMessageBox::paintEvent(event);
    if (frame_) frame_->paint(*this);
  }

 private:
  // As the device lays out a box without an icon: its text, then OK, each centred in the box, and
  // no column kept for an icon the box does not have.
  void layOutAsTheDevice() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("qt_msgbox_buttonbox"));
    if (grid == nullptr || label == nullptr || buttons == nullptr) return;
    for (int i = grid->count() - 1; i >= 0; --i) {
      int row = 0, column = 0, rows = 0, columns = 0;
      grid->getItemPosition(i, &row, &column, &rows, &columns);
      if (column == 0 && grid->itemAt(i)->spacerItem() != nullptr) delete grid->takeAt(i);
    }
    grid->removeWidget(label);
    grid->addWidget(label, 0, 0, 1, grid->columnCount());
    label->setAlignment(Qt::AlignCenter);
    buttons->setCenterButtons(true);
  }

  void placeOverTheDialog() {
    if (frame_) keepLinesWhole();
    // Centre on centre; move() places the frame, whose margins the window manager may know already.
    const QRect dialog = isWindow() ? over_->geometry() : over_->rect();
    QPoint client(dialog.x() + (dialog.width() - width()) / 2, dialog.y() + (dialog.height() - height()) / 2);
    if (!isWindow()) client.setY(clearOfTheDialogsButtons(client.y()));
    move(client + (pos() - geometry().topLeft()));
  }

  // The top, nearest `centred`, at which the box's OK stands over none of the dialog's buttons
  // (Download DFI): a second tap meant for OK then lands on nothing that acts. The box stays below
  // the caption bar and within the window; where it cannot, it stays centred.
  int clearOfTheDialogsButtons(int centred) const {
    const QAbstractButton* ok = button(QMessageBox::Ok);
    const auto* clientArea = over_->findChild<const QWidget*>(kClientAreaName);
    if (ok == nullptr || clientArea == nullptr) return centred;
    const QRect okInBox(ok->mapTo(this, QPoint(0, 0)), ok->size());
    const int highest = clientArea->mapTo(over_, QPoint(0, 0)).y();
    const int lowest = over_->height() - height();
    std::vector<QRect> buttons;
    for (const QPushButton* other : over_->findChildren<const QPushButton*>()) {
      if (other->isVisible() && !isAncestorOf(other) && other->objectName() != QLatin1String(kDoneButtonName))
        buttons.emplace_back(other->mapTo(over_, QPoint(0, 0)), other->size());
    }
    const auto clear = [&](int top) {
      const QRect okThere = okInBox.translated(0, top);
      return std::none_of(buttons.begin(), buttons.end(),
                          [&](const QRect& b) { return b.intersects(okThere); });
    };
    if (clear(centred)) return centred;
    // Just below each button, or just above it; the nearest that is clear and fits.
    std::optional<int> best;
    for (const QRect& b : buttons) {
      for (const int top : {b.bottom() + 1 + kGap - okInBox.top(), b.top() - kGap - okInBox.bottom() - 1}) {
        if (top < highest || top > lowest || !clear(top)) continue;
        if (!best || std::abs(top - centred) < std::abs(*best - centred)) best = top;
      }
    }
    return best.value_or(centred);
  }

  // A box wraps any text wider than half the screen, so at a scaled dialog's size a short line
  // breaks ("success !" with its "!" alone). It widens instead, within the dialog, until each line
  // of its text stands whole. A box wider than a small dialog's window would be cut at its sides:
  // it narrows to the dialog instead, its text wrapping.
  void keepLinesWhole() {
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr || layout() == nullptr) return;
    label->setWordWrap(false);
    const int whole = layout()->totalMinimumSize().width();
    label->setWordWrap(true);
    const auto* client = over_->findChild<const QWidget*>(kClientAreaName);
    const auto sizeAt = [this](int boxWidth) {
      setFixedSize(boxWidth,
                   layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(boxWidth) : height());
    };
    if (whole > width() && whole <= (client != nullptr ? client : over_)->width())
      sizeAt(whole);
    else if (!isWindow() && width() > over_->width() - 2 * kGap)
      sizeAt(over_->width() - 2 * kGap);
    // Its own changes ask for a layout again: taken now, they would end in the same size.
    QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
  }

  // Between a box and what it keeps clear of.
  static constexpr int kGap = 8;

  QWidget* over_;
  std::optional<BoxFrame> frame_;
};

}  // namespace

void QtMessagePresenter::show(const host::MessageBoxRequest& request) {
  // The dialog's timer runs on while a box is open: a readout that fails every time would stack
  // one copy of the same box on another faster than a person can answer them.
  const auto same = [&request](const OpenBox& open) {
    return open.request.text == request.text && open.request.shownCaption() == request.shownCaption();
  };
  if (std::any_of(open_.begin(), open_.end(), same)) return;
  // The texts' own spaces are kept; a CR LF is the device's line break.
  const QString text =
      QString::fromStdU16String(request.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QString caption = QString::fromStdU16String(request.shownCaption());
  const auto look = dialog_.boxLook();
  // Before the dialog, a box with its own frame stands inside a full-screen window of the dialog's
  // background, as it would over the dialog: no window manager frames it a second time or places
  // it, and a framebuffer shows it at its own size, not stretched over the screen.
  std::unique_ptr<QWidget> backdrop;
  QWidget* over = dialog_.window();
  if (over == nullptr && look && look->ownFrame) {
    backdrop = std::make_unique<QWidget>();
    backdrop->setWindowTitle(caption);
    backdrop->setAutoFillBackground(true);
    // Its size now, before a window manager gets to it: the box is placed in it at once.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) backdrop->setGeometry(screen->geometry());
    backdrop->showFullScreen();
    backdrop->activateWindow();
    over = backdrop.get();
  }
  // Made on the heap: a box inside the dialog's window is that window's child.
  auto made = std::make_unique<CentredBox>(caption, text, over);
  const QPointer<CentredBox> box(made.get());
  box->setTextFormat(Qt::PlainText);
  if (look) box->takeLook(*look);
  if (box->isWindow()) {
    // (A box's modality sets its parent anew, as a window: not for one inside the dialog.)
    box->setWindowModality(Qt::NonModal);
    // A box that went behind the full-screen dialog would leave the operator nothing to answer.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // A box with its own caption and frame: a title bar that Qt drew would stand over its caption.
    // (A window manager's frame stays: on X11 a frameless window is placed anew.)
    if (look && look->ownFrame && clientDrawsTitleBars()) box->setWindowFlag(Qt::FramelessWindowHint);
  }
  QEventLoop loop;
  QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
  // From the moment it is answered, even before its loop returns: the window system may hand over
  // the rest of a double tap in the same go. A double tap or a double Enter is over within the
  // double-click interval (400 ms by default), short enough that a person who taps the dialog on
  // purpose after a box does not notice.
  QObject::connect(box, &QDialog::finished, [this] {
    quiet_.begin(dialog_.window(), std::chrono::milliseconds(QApplication::doubleClickInterval()));
  });
  // A window taken away under an open box takes its child boxes with it: their loops end too.
  QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
  // A signal held in ROM mode must not wait for an operator who may be gone.
  std::optional<QSocketNotifier> held;
  if (heldSignal_ >= 0) {
    held.emplace(heldSignal_, QSocketNotifier::Read);
    QObject::connect(&*held, &QSocketNotifier::activated, box, &QDialog::accept);
  }
  // The dialog's control that had the keys before a box inside its window took them gets them back
  // the moment the box is answered: input handed over in the same go (a tap on Done straight after
  // OK) then takes the keys as it would. Given back later, they would be taken from a button that
  // tap holds down, and its release would press nothing.
  if (!box->isWindow()) {
    QObject::connect(box, &QDialog::finished, [focusBefore = QPointer<QWidget>(QApplication::focusWidget())] {
      if (focusBefore) focusBefore->setFocus(Qt::OtherFocusReason);
    });
  }
  open_.push_back({request, box.data()});
  ++showing_;
  box->show();
  --showing_;
  if (box) loop.exec();
  open_.pop_back();
  if (!box) static_cast<void>(made.release());
  retired_.retire(std::move(made));
  // The box inside it went first.
  if (backdrop) retired_.retire(std::move(backdrop));
}

void QtMessagePresenter::answerAll() {
  // Each answer quits its box's loop; the loops return innermost first as the calls unwind.
  for (auto open = open_.rbegin(); open != open_.rend(); ++open) {
    if (open->box) open->box->done(QMessageBox::Ok);
  }
}

}  // namespace qtui
