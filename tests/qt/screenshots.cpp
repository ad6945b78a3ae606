/*
 * Saves images as PNG in a folder set at build time and created on demand, and looks for dark
 * pixels in them.
 */
#include "tests/qt/screenshots.h"

#include <gtest/gtest.h>

namespace test {

std::filesystem::path screenshotFolder() {
  const std::filesystem::path folder = BDU_SCREENSHOT_DIR;
  std::filesystem::create_directories(folder);
  return folder;
}

void saveScreenshot(const QImage& image, const char* name) {
  const auto path = screenshotFolder() / name;
  EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG")) << path;
}

bool hasInk(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Grey runs from 0 to 255; one pixel below 96 is enough.
      if (qGray(image.pixel(x, y)) < 96) return true;
    }
  }
  return false;
}

}  // namespace test
