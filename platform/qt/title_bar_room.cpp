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
// What a window manager's title bar keeps beside its title: the icon, and three buttons (openbox).
constexpr int kManagersLeftRoom = 24;
constexpr int kManagersRightRoom = 64;
constexpr int kSlack = 8;

}  // namespace

bool clientDrawsTitleBars() {
  return QGuiApplication::platformName() == QLatin1String("wayland") &&
         !qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION");
}

int widthShowingTitle(const QString& title) {
  QFont font = QGuiApplication::font();
  // Centred over the whole width, so each side needs the larger room.
  if (clientDrawsTitleBars()) {
    font.setPixelSize(kTitlePixelSize);
    return QFontMetrics(font).horizontalAdvance(title) + 2 * std::max(kLeftRoom, kRightRoom) + kSlack;
  }
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(title) + 2 * std::max(kManagersLeftRoom, kManagersRightRoom) +
         kSlack;
}

}  // namespace qtui
