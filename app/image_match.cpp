/*
 * Finds which of two image files begins with the given data flash bytes, trying DFI_IMAGE_FW127
 * first; what a file holds beyond that length is ignored.
 */
#include "app/image_match.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "update/update.h"

namespace app {

namespace {

bool startsWith(const std::filesystem::path& file, std::span<const std::uint8_t> expected) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> head(expected.size());
  // A file that cannot be opened, or is shorter than the expected bytes, fails the read and so
  // does not match.
  if (!in.read(head.data(), static_cast<std::streamsize>(head.size()))) return false;
  // The cast matters where char is signed: 0xFF is then -1 and would not equal 255.
  return std::equal(expected.begin(), expected.end(), head.begin(),
                    [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

}  // namespace

std::optional<std::u16string> imageMatching(const host::DeviceRoot& root,
                                            std::span<const std::uint8_t> dataFlash) {
  for (const LPCWSTR image : {DFI_IMAGE_FW127, DFI_IMAGE_FW130}) {
    const auto file = root.resolve(image);
    std::error_code code;
    if (file && std::filesystem::is_regular_file(*file, code) && startsWith(*file, dataFlash)) return image;
  }
  return std::nullopt;
}

}  // namespace app
