// Whether a screen read back from the guest shows what the reference shows: at most 0.5 % of the
// pixels differ, and each that differs stays within what anti-aliasing makes of its reference
// neighbourhood (every channel between the darkest and lightest of the 3 x 3 pixels around it).
// Prints the counts; exit status 0 when they match, 1 when not, 2 when an image cannot be read.
// With a rectangle, only that part of the two is compared.
//
// usage: compare_screens REFERENCE SCREEN [X Y WIDTH HEIGHT]
#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kMostDiffering = 0.005;

bool withinNeighbourhood(const QImage& reference, int x, int y, QRgb seen) {
  int low[3] = {255, 255, 255};
  int high[3] = {0, 0, 0};
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = std::clamp(x + dx, 0, reference.width() - 1);
      const int ny = std::clamp(y + dy, 0, reference.height() - 1);
      const QRgb near = reference.pixel(nx, ny);
      const int channels[3] = {qRed(near), qGreen(near), qBlue(near)};
      for (int c = 0; c < 3; ++c) {
        low[c] = std::min(low[c], channels[c]);
        high[c] = std::max(high[c], channels[c]);
      }
    }
  }
  const int shown[3] = {qRed(seen), qGreen(seen), qBlue(seen)};
  for (int c = 0; c < 3; ++c) {
    if (shown[c] < low[c] || shown[c] > high[c]) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 7) {
    std::fprintf(stderr, "usage: compare_screens REFERENCE SCREEN [X Y WIDTH HEIGHT]\n");
    return 2;
  }
  QImage reference = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
  QImage screen = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
  if (argc == 7 && !reference.isNull() && !screen.isNull()) {
    const QRect part(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    reference = reference.copy(part);
    screen = screen.copy(part);
  }
  if (reference.isNull() || screen.isNull()) {
    std::fprintf(stderr, "compare_screens: cannot read %s\n", reference.isNull() ? argv[1] : argv[2]);
    return 2;
  }
  if (reference.size() != screen.size()) {
    std::printf("sizes differ: %dx%d against %dx%d\n", screen.width(), screen.height(), reference.width(),
                reference.height());
    return 1;
  }
  long differing = 0;
  long beyondAntiAliasing = 0;
  for (int y = 0; y < reference.height(); ++y) {
    for (int x = 0; x < reference.width(); ++x) {
      const QRgb seen = screen.pixel(x, y);
      if (seen == reference.pixel(x, y)) continue;
      ++differing;
      if (!withinNeighbourhood(reference, x, y, seen)) ++beyondAntiAliasing;
    }
  }
  const long total = static_cast<long>(reference.width()) * reference.height();
  const double share = static_cast<double>(differing) / static_cast<double>(total);
  std::printf("%ld of %ld pixels differ (%.3f %%), %ld beyond anti-aliasing\n", differing, total, 100 * share,
              beyondAntiAliasing);
  return share <= kMostDiffering && beyondAntiAliasing == 0 ? 0 : 1;
}
