// A Wayland client of the retired-window test: windows that paint without pause, on screen side by
// side, closed one at a time every few milliseconds through RetiredWindow, on one given CPU.
//
// usage: retired_window_client CPU WINDOWS CLOSES
#include <sched.h>

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "platform/qt/retired_window.h"

namespace {

// Paints without pause, so that a frame callback is always on its way.
class BusyWindow final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), QColor::fromHsv(painted_++ * 7 % 360, 200, 200));
    update();
  }

 private:
  int painted_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: retired_window_client CPU WINDOWS CLOSES\n");
    return 2;
  }
  // Before Qt starts its threads, which take the same CPU.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(std::atoi(argv[1]), &one);
  sched_setaffinity(0, sizeof one, &one);
  const auto windows = static_cast<std::size_t>(std::atoi(argv[2]));
  const int closes = std::atoi(argv[3]);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  qtui::RetiredWindow retired;
  std::vector<std::unique_ptr<QWidget>> open(windows);
  std::minstd_rand pick(1);
  int closed = 0;
  const auto replace = [&](std::size_t i) {
    if (open[i]) {
      retired.retire(std::move(open[i]));
      ++closed;
    }
    open[i] = std::make_unique<BusyWindow>();
    open[i]->resize(120, 90);
    open[i]->show();
  };
  for (std::size_t i = 0; i < windows; ++i) replace(i);
  QTimer every;
  QObject::connect(&every, &QTimer::timeout, [&] {
    replace(pick() % windows);
    if (closed >= closes) QApplication::quit();
  });
  every.start(3);
  QApplication::exec();
  std::printf("closed %d windows\n", closed);
  std::fflush(stdout);
  // Qt's Wayland client may wait on itself for good as it is torn down (the tool bounds its own
  // teardown for that): what is checked here is the closing, so the client ends without it.
  std::_Exit(0);
}
