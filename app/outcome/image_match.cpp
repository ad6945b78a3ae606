#include "app/outcome/image_match.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "update/update.h"

namespace app {

namespace {

// A file longer than `expected` can still match; a shorter one cannot.
bool startsWith(const host::UniqueFd& file, std::span<const std::uint8_t> expected) {
  if (!file) return false;
  std::vector<std::uint8_t> head(expected.size());
  std::size_t total = 0;
  // One read may return fewer bytes than asked for, so the loop goes on until the buffer is full.
  while (total < head.size()) {
    const ssize_t got = ::read(file.get(), head.data() + total, head.size() - total);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file ended too early, which counts as no match, just like a read error.
    if (got <= 0) return false;
    total += static_cast<std::size_t>(got);
  }
  return std::equal(expected.begin(), expected.end(), head.begin());
}

}  // namespace

std::optional<std::u16string> imageMatching(host::DeviceRoot& root, std::span<const std::uint8_t> dataFlash) {
  for (const DfiImageOfFirmware& image : DFI_IMAGES) {
    const auto place = root.locate(image.image);
    if (!place) continue;
    if (startsWith(place->folder.openRegular(place->name, false), dataFlash)) return image.image;
  }
  return std::nullopt;
}

}  // namespace app
