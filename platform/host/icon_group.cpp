/*
 * Checks an icon file and converts its directory in one pass, and touches the module only after
 * every entry has passed. The images are added as views into the caller's bytes, which must
 * therefore outlive the module's use of them. The directory is built here, so the module takes
 * ownership of it.
 */
#include "platform/host/icon_group.h"

#include <vector>

namespace host {

namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kFileEntrySize = 16;
constexpr unsigned kIconType = 1;

unsigned le16(std::span<const std::byte> bytes, std::size_t at) {
  return std::to_integer<unsigned>(bytes[at]) | std::to_integer<unsigned>(bytes[at + 1]) << 8;
}

std::size_t le32(std::span<const std::byte> bytes, std::size_t at) {
  return le16(bytes, at) | static_cast<std::size_t>(le16(bytes, at + 2)) << 16;
}

void putLe16(std::vector<std::byte>& out, unsigned value) {
  out.push_back(static_cast<std::byte>(value & 0xFF));
  out.push_back(static_cast<std::byte>(value >> 8 & 0xFF));
}

}  // namespace

bool addIconGroup(Module& module, WORD group, WORD firstIcon, std::span<const std::byte> iconFile) {
  if (iconFile.size() < kDirectorySize || le16(iconFile, 0) != 0 || le16(iconFile, 2) != kIconType)
    return false;
  const unsigned count = le16(iconFile, 4);
  // Image ids are 16 bits wide: from 0xFFFF one image still fits, two do not.
  if (count == 0 || firstIcon + count - 1 > 0xFFFF ||
      iconFile.size() < kDirectorySize + kFileEntrySize * count)
    return false;

  // The group directory is the file's, each entry naming its image's resource instead of its offset.
  std::vector<std::byte> directory(iconFile.begin(), iconFile.begin() + kDirectorySize);
  std::vector<std::span<const std::byte>> images;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t entry = kDirectorySize + kFileEntrySize * i;
    const std::size_t size = le32(iconFile, entry + 8);
    const std::size_t offset = le32(iconFile, entry + 12);
    // The offset is checked first, so the subtraction cannot wrap below zero.
    if (size == 0 || offset > iconFile.size() || size > iconFile.size() - offset) return false;
    images.push_back(iconFile.subspan(offset, size));
    // The first 12 bytes of a file entry are kept and its 4-byte offset gives way to a 2-byte id,
    // so a group entry takes 14 bytes.
    directory.insert(directory.end(), iconFile.begin() + static_cast<std::ptrdiff_t>(entry),
                     iconFile.begin() + static_cast<std::ptrdiff_t>(entry + 12));
    putLe16(directory, firstIcon + i);
  }
  for (unsigned i = 0; i < count; ++i) module.add(RT_ICON_ID, static_cast<WORD>(firstIcon + i), images[i]);
  module.addOwned(RT_GROUP_ICON_ID, group, std::move(directory));
  return true;
}

}  // namespace host
