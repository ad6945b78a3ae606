#pragma once

#include <QImage>
#include <filesystem>

namespace test {

// Where the tests leave screenshots and the layout, under the build folder.
std::filesystem::path screenshotFolder();
void saveScreenshot(const QImage& image, const char* name);
// Whether anything dark, such as text, is drawn in the image.
bool hasInk(const QImage& image);

}  // namespace test
