#pragma once

#include <QGuiApplication>
#include <QImage>
#include <utility>
#include <vector>

namespace test {

// The test's own Qt, offscreen: the fonts and the default palette the tool draws with.
class OffscreenQt {
 public:
  OffscreenQt() : platform_(qputenv("QT_QPA_PLATFORM", "offscreen")), app_(argc_, argv_) {}

 private:
  bool platform_;
  int argc_ = 1;
  char name_[13] = "test_reading";
  char* argv_[2] = {name_, nullptr};
  QGuiApplication app_;
};

// Columns of `image` between rows `top` and `bottom` holding dark ink (or, with `light`, light ink
// on a darker bar), as runs [first, last] with less than `gap` columns of no ink inside each.
std::vector<std::pair<int, int>> inkRuns(const QImage& image, int top, int bottom, int gap,
                                         bool light = false);

}  // namespace test
