#include "platform/qt/title_bar_room.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <algorithm>

namespace qtui {

namespace {

// What Qt's own title bar keeps beside its title, from each edge of the window: the icon on the
// left, the minimise, maximise and close buttons on the right (measured under Weston).
constexpr int kLeftRoom = 34;
constexpr int kRightRoom = 76;
constexpr int kTitlePixelSize = 14;
constexpr int kSlack = 8;

}  // namespace

bool clientDrawsTitleBars() {
  return QGuiApplication::platformName() == QLatin1String("wayland") &&
         !qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION");
}

int widthShowingTitle(const QString& title) {
  if (!clientDrawsTitleBars()) return 0;
  QFont font = QGuiApplication::font();
  font.setPixelSize(kTitlePixelSize);
  // Centred over the whole width, so each side needs the larger room.
  return QFontMetrics(font).horizontalAdvance(title) + 2 * std::max(kLeftRoom, kRightRoom) + kSlack;
}

}  // namespace qtui
