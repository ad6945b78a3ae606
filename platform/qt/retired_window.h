#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

namespace qtui {

// Where a closed window waits to be destroyed. Qt's Wayland client (6.4) answers a window's frame
// callbacks on a thread of its own, unguarded: a window hidden while one is under way has its
// callback destroyed twice, and one destroyed then has its memory used once freed ("QMutex:
// destroying locked mutex", then a crash; SIGBUS on ARM). A window retired here stops painting
// and, on Wayland, is hidden only once the compositor has answered its last frame; it is destroyed
// when the next one is retired or this goes, long after any callback under way has ended.
class RetiredWindow {
 public:
  RetiredWindow() = default;
  RetiredWindow(const RetiredWindow&) = delete;
  RetiredWindow& operator=(const RetiredWindow&) = delete;
  ~RetiredWindow();

  // Hides `window` and keeps it; a widget inside another window has no surface of its own and
  // goes at once.
  void retire(std::unique_ptr<QWidget> window);

 private:
  QPointer<QWidget> kept_;
};

}  // namespace qtui
