/*
 * Chooses the dialog's font in whole pixels and measures the base units that its layout is
 * computed from. scaledFont needs a font sized in pixels, as dialogFont returns, because
 * pixelSize() is -1 for one sized in points.
 */
#include "platform/qt/dialog_font.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <algorithm>

namespace qtui {

namespace {

constexpr int kPointsPerInch = 72;
constexpr int kFallbackDpi = 96;

int logicalDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : kFallbackDpi;
}

}  // namespace

QFont dialogFont(const host::DialogTemplate& dialogTemplate) {
  // A flagged but empty font name counts as not given, and its point size is dropped with it.
  const bool given = (dialogTemplate.style & host::DS_SETFONT) != 0 && !dialogTemplate.font.empty();
  QFont font(given ? QString::fromStdU16String(dialogTemplate.font) : QStringLiteral("MS Shell Dlg"));
  const int points = given ? dialogTemplate.pointSize : 8;
  // 8 points at 96 dpi give 768 / 72, rounded to 11 pixels.
  font.setPixelSize(std::max(1, mulDiv(points, logicalDpi(), kPointsPerInch)));
  return font;
}

QFont scaledFont(QFont font, Scale scale) {
  font.setPixelSize(std::max(1, scale.apply(font.pixelSize())));
  return font;
}

BaseUnits baseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {averageLetterWidth(letters), metrics.height()};
}

}  // namespace qtui
