#include "platform/qt/qt_renderer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "platform/qt/control_widgets.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/title_bar_room.h"
#include "platform/qt/widget_properties.h"

namespace qtui {

namespace {

// How often messages posted from outside are looked for.
constexpr int kPostedPollMs = 50;
// While a timer's handler runs a nested loop (a message box), the wake is re-armed after this.
constexpr int kNestedTimerCheckMs = 50;
// The event loop wakes from its timer a millisecond or more late on a slow board, and a late end
// of every pause adds up over an update: a pause's last milliseconds are slept to the deadline.
constexpr host::Milliseconds kSleptEndOfAPause{5};

}  // namespace

QtRenderer::QtRenderer(host::Clock& clock, bool fullScreen, QtMessagePresenter& boxes)
    : clock_(clock), fullScreen_(fullScreen), boxes_(boxes) {
  timerWake_.setSingleShot(true);
  timerWake_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timerWake_, &QTimer::timeout, [this] { onTimerWake(); });
  // Single shot and restarted before each delivery, so that a nested loop gets its own wake.
  postedPoll_.setSingleShot(true);
  QObject::connect(&postedPoll_, &QTimer::timeout, [this] { onPostedPoll(); });
}

QtRenderer::~QtRenderer() = default;

void QtRenderer::created(host::Dialog& dialog) {
  dialog_ = &dialog;
  const host::DialogTemplate& dialogTemplate = dialog.dialogTemplate();
  font_ = dialogFont(dialogTemplate);
  units_ = baseUnitsOf(font_);
  window_ = std::make_unique<DialogWindow>(QString::fromStdU16String(dialogTemplate.title) + titleSuffix_,
                                           font_, clientSize({}), [this] { closeRequested(); });
  for (const host::Control& control : dialog.controls()) {
    const int id = control.id;
    widgets_[control.hwnd] = createControlWidget(control, units_, window_->client(), [this, id] { tap(id); });
  }
  addBand();
}

void QtRenderer::addBand() {
  const auto strip = freeStrip(dialog_->dialogTemplate());
  if (bandText_.isEmpty() || !strip) return;
  auto* band = new QLabel(bandText_, window_->client());
  band->setObjectName(kBandName);
  band->setTextFormat(Qt::PlainText);
  band->setAlignment(Qt::AlignCenter);
  band->setAutoFillBackground(true);
  QPalette colours = band->palette();
  colours.setColor(QPalette::Window, QColor::fromRgb(kBandRgb));
  colours.setColor(QPalette::WindowText, Qt::white);
  band->setPalette(colours);
  // Only the weight is set, so the band follows the window's font when the dialog is scaled.
  QFont bold;
  bold.setBold(true);
  band->setFont(bold);
  band_ = band;
  bandPlace_ = *strip;
  placeBand({});
}

void QtRenderer::placeBand(Scale scale) {
  if (band_ == nullptr) return;
  const PixelRect rect = toPixels(bandPlace_.x, bandPlace_.y, bandPlace_.cx, bandPlace_.cy, units_, scale);
  band_->setGeometry(rect.left, rect.top, rect.width(), rect.height());
}

void QtRenderer::shellInitialised(host::Dialog& dialog) {
  fullScreenNow_ = fullScreen_ && (dialog.shellFlags() & SHIDIF_SIZEDLGFULLSCREEN) != 0;
  if ((dialog.shellFlags() & SHIDIF_DONEBUTTON) == 0) return;
  if (fullScreenNow_) {
    window_->addCaptionBar([this] { tap(IDOK); });
  } else {
    window_->addDoneRow([this] { tap(IDOK); });
  }
}

void QtRenderer::pause(host::Clock& clock, host::Milliseconds duration) {
  if (clock.isVirtual() || window_ == nullptr) return clock.pause(duration);
  // The thread is the logic's for the whole pause, as on the device, but the window keeps being
  // painted and answering the window manager. Input is kept until the dialog takes messages
  // again, but for a tap on Done, which is heard at once; nothing of this dialog's own is
  // delivered meanwhile.
  const host::Milliseconds deadline = clock.now() + duration;
  if (holds_++ == 0) held_.hold();
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  for (host::Milliseconds left = duration; left > kSleptEndOfAPause; left = deadline - clock.now()) {
    if (!wake.isActive()) wake.start(static_cast<int>((left - kSleptEndOfAPause).count()));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  if (--holds_ == 0) held_.release();
  clock.waitUntil(deadline);
}

void QtRenderer::changed(host::Dialog&, const host::Control& control) {
  const auto found = widgets_.find(control.hwnd);
  if (found == widgets_.end()) return;
  showControlState(found->second, control);
  // Pauses block this thread as on the device; paint now so that the change shows during them.
  if (found->second->isVisible()) found->second->repaint();
}

void QtRenderer::timersChanged(host::Dialog&) { armTimerWake(); }

void QtRenderer::run(host::Dialog&, host::DialogInput& input) {
  input_ = &input;
  present();
  QEventLoop loop;
  loop_ = &loop;
  postedPoll_.start(kPostedPollMs);
  armTimerWake();
  loop.exec();
  loop_ = nullptr;
  input_ = nullptr;
  postedPoll_.stop();
  timerWake_.stop();
}

void QtRenderer::destroyed(host::Dialog&) {
  held_.drop();
  timerWake_.stop();
  postedPoll_.stop();
  wakeFor_.reset();
  doneQueued_ = false;
  widgets_.clear();
  band_ = nullptr;
  retired_.retire(std::move(window_));
  dialog_ = nullptr;
}

QSize QtRenderer::clientSize(Scale scale) const {
  const host::DialogTemplate& dialogTemplate = dialog_->dialogTemplate();
  const PixelRect client = toPixels(0, 0, dialogTemplate.cx, dialogTemplate.cy, units_, scale);
  return {client.width(), client.height()};
}

void QtRenderer::layOut(Scale scale) {
  scale_ = scale;
  window_->setFont(scaledFont(font_, scale));
  window_->setClientSize(clientSize(scale));
  for (const host::Control& control : dialog_->controls())
    placeControlWidget(widgets_.at(control.hwnd), control, units_, scale);
  placeBand(scale);
  if (const QPushButton* model = templateButton()) window_->sizeCaptionButtonLike(*model);
}

const QPushButton* QtRenderer::templateButton() const {
  for (const host::Control& control : dialog_->controls()) {
    if (const auto* button = qobject_cast<const QPushButton*>(widgets_.at(control.hwnd))) return button;
  }
  return nullptr;
}

std::optional<BoxLook> QtRenderer::lookBeforeTheDialog() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!fullScreen_ || !boxTemplate_ || screen == nullptr) return std::nullopt;
  const QFont font = dialogFont(*boxTemplate_);
  const BaseUnits units = baseUnitsOf(font);
  const PixelRect client = toPixels(0, 0, boxTemplate_->cx, boxTemplate_->cy, units, {});
  const QRect room = screen->geometry();
  const Scale scale = fitting(client.width(), client.height(), room.width(), room.height());
  QSize button;
  for (const host::DialogItem& item : boxTemplate_->items) {
    if (!isPushButton(item)) continue;
    const PixelRect rect = toPixels(item.x, item.y, item.cx, item.cy, units, scale);
    button = {rect.width(), rect.height()};
    break;
  }
  return BoxLook{scaledFont(font, scale), button, scale, true};
}

std::optional<BoxLook> QtRenderer::boxLook() const {
  if (window_ == nullptr) return lookBeforeTheDialog();
  if (!window_->isVisible()) return std::nullopt;
  // On a desktop a box keeps Qt's own sizes, but reads in the dialog's font. Where Qt draws the
  // title bars (Wayland), a window of its own would stand unframed or far from the dialog.
  if (!fullScreenNow_) return BoxLook{window_->font(), QSize(), Scale{}, clientDrawsTitleBars()};
  const QPushButton* model = templateButton();
  return BoxLook{window_->font(), model != nullptr ? model->size() : QSize(), scale_, true};
}

void QtRenderer::present() {
  if (fullScreenNow_) {
    // As on the device the dialog spans the screen: the largest scale at which its client area
    // fits below the caption bar, whose own height follows the font of that scale.
    const QRect screen = window_->screen()->geometry();
    const QSize client = clientSize({});
    layOut(fitting(client.width(), client.height(), screen.width(), screen.height()));
    layOut(
        fitting(client.width(), client.height(), screen.width(), screen.height() - window_->captionHeight()));
    window_->showFullScreen();
  } else {
    // The dialog's own size: nothing stands empty beside the controls, unless a title bar the
    // client draws would cut the title (the client area then stands centred in the window).
    const QSize size = window_->sizeHint();
    window_->setFixedSize(std::max(size.width(), widthShowingTitle(window_->windowTitle())), size.height());
    window_->show();
  }
  window_->raise();
  window_->activateWindow();
}

void QtRenderer::tap(int id) {
  if (input_ == nullptr || holds_ > 0) return;
  // Some platforms deliver the input already queued from inside a window's show. A tap taken
  // there would be handled before the box being shown is on screen, and a box it answered would
  // leave a framebuffer's window stack holding a window that is then freed. It waits for the loop.
  if (boxes_.showing() && window_ != nullptr) {
    QTimer::singleShot(0, window_.get(), [this, id] { tap(id); });
    return;
  }
  ++tapsUnderWay_;
  input_->tap(id);
  --tapsUnderWay_;
  // Ended at rest, only the readout's and outside messages' boxes can be open: they must not keep
  // a person who is leaving. An update's boxes are the person's to read; the dialog waits for them.
  if (tapsUnderWay_ == 0 && dialog_ != nullptr && dialog_->ended()) boxes_.answerAll();
  // Ended inside a handling that must return first (an update's box): the person sees Done heard.
  if (dialog_ != nullptr && dialog_->ended() && dialog_->depth() > 0 && window_ != nullptr)
    window_->showClosing();
  finishIfEnded();
}

void QtRenderer::closeRequested() {
  // Taken as a Done tap, but only once the dialog takes messages again: never inside a pause.
  if (holds_ > 0) {
    doneQueued_ = true;
    if (window_ != nullptr) window_->showClosing();
    return;
  }
  tap(IDOK);
}

void QtRenderer::armTimerWake() {
  const auto due = input_ != nullptr ? input_->nextTimerDue() : std::nullopt;
  wakeFor_ = due;
  if (!due) {
    timerWake_.stop();
    return;
  }
  // On the virtual clock too the wait passes in real time; only pauses are skipped.
  timerWake_.start(static_cast<int>(std::max<host::Milliseconds::rep>(0, (*due - clock_.now()).count())));
}

void QtRenderer::onTimerWake() {
  // An ended dialog takes no more ticks: a box one opened would only hold it open.
  if (input_ == nullptr || dialog_->ended()) return;
  if (holds_ > 0) {
    timerWake_.start(kNestedTimerCheckMs);
    return;
  }
  // As on the device, a tick comes only when nothing else waits: a Done heard during the pause
  // before goes first.
  if (takeQueuedDone()) {
    armTimerWake();
    return;
  }
  if (!wakeFor_) {
    armTimerWake();
    return;
  }
  if (clock_.isVirtual()) {
    clock_.waitUntil(*wakeFor_);
  } else if (clock_.now() < *wakeFor_) {
    armTimerWake();
    return;
  }
  wakeFor_.reset();
  timerWake_.start(kNestedTimerCheckMs);
  input_->fireDueTimers();
  armTimerWake();
  finishIfEnded();
}

void QtRenderer::onPostedPoll() {
  postedPoll_.start(kPostedPollMs);
  if (holds_ > 0) return;
  // Back in the dialog's own loop, not a box's, it takes messages again.
  if (!takeQueuedDone() && dialog_ != nullptr && dialog_->depth() == 0) held_.deliver();
  if (input_ != nullptr && !dialog_->ended()) input_->deliverPosted();
  finishIfEnded();
}

bool QtRenderer::takeQueuedDone() {
  if (!doneQueued_ || holds_ > 0) return false;
  // The person asked to leave: what they tapped before that is moot.
  held_.drop();
  doneQueued_ = false;
  tap(IDOK);
  return true;
}

void QtRenderer::finishIfEnded() {
  // The loop ends once the message that ended the dialog has been handled, nested ones included.
  if (loop_ != nullptr && dialog_ != nullptr && dialog_->ended() && dialog_->depth() == 0) loop_->quit();
}

}  // namespace qtui
