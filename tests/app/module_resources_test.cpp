// What the tool's module carries beside its dialog template: the two icon groups, whole.
#include <gtest/gtest.h>

#include <cstring>

#include "app/run/wired_logic.h"
#include "platform/host/icon_group.h"
#include "tests/support/host_fixture.h"
#include "tests/support/scripted_bus.h"
#include "ui/resource.h"

namespace {

unsigned le16(std::span<const std::byte> bytes, std::size_t at) {
  return std::to_integer<unsigned>(bytes[at]) | std::to_integer<unsigned>(bytes[at + 1]) << 8;
}

unsigned le32(std::span<const std::byte> bytes, std::size_t at) {
  return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

struct Image {
  unsigned size;
  unsigned bits;
  bool operator==(const Image&) const = default;
};

void PrintTo(const Image& image, std::ostream* out) {
  *out << image.size << " px at " << image.bits << " bits";
}

// The images group `id` names, each checked to be a whole icon bitmap of what its entry says.
std::vector<Image> imagesOf(const host::Module& module, WORD id) {
  std::vector<Image> images;
  const auto* group = module.find(RT_GROUP_ICON_ID, id);
  if (group == nullptr) return images;
  const auto directory = group->bytes;
  EXPECT_EQ(le16(directory, 2), 1u) << "an icon group";
  const unsigned count = le16(directory, 4);
  EXPECT_EQ(directory.size(), 6u + 14u * count);
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 14 * i;
    const unsigned size = std::to_integer<unsigned>(directory[entry]);
    const unsigned bits = le16(directory, entry + 6);
    const auto* icon = module.find(RT_ICON_ID, static_cast<WORD>(le16(directory, entry + 12)));
    if (icon == nullptr) {
      ADD_FAILURE() << "group " << id << " names a missing image";
      continue;
    }
    const auto bitmap = icon->bytes;
    EXPECT_EQ(bitmap.size(), le32(directory, entry + 8));
    // The header, the palette of a 4- or 8-bit image, the colour rows and the mask rows, each
    // row padded to four bytes; a height of twice the size counts both.
    const std::size_t palette = bits <= 8 ? 4u << bits : 0;
    const std::size_t colourRow = (size * bits + 31) / 32 * 4;
    const std::size_t maskRow = (size + 31) / 32 * 4;
    EXPECT_EQ(bitmap.size(), 40 + palette + size * (colourRow + maskRow)) << size << " px at " << bits;
    EXPECT_EQ(le32(bitmap, 4), size);
    EXPECT_EQ(le32(bitmap, 8), 2 * size);
    EXPECT_EQ(le16(bitmap, 14), bits);
    // Something is drawn: the mask leaves some pixels opaque.
    const auto mask = bitmap.subspan(bitmap.size() - size * maskRow);
    EXPECT_TRUE(std::any_of(mask.begin(), mask.end(), [](std::byte b) { return b != std::byte{0xFF}; }));
    images.push_back({size, bits});
  }
  return images;
}

TEST(ModuleResources, TheToolsIconGroupsAreWhole) {
  test::HostParts host;
  test::ScriptedBus bus;
  drivers::I2cDriver driver(bus);
  const app::WiredLogic run(
      app::LogicParts{host.clock, host.boxes, host.renderer, driver, host.root, host.trace, {}});
  EXPECT_NE(run.module().find(RT_DIALOG_ID, IDD_BATTERY_DFI_UPDATE), nullptr);
  EXPECT_EQ(imagesOf(run.module(), IDI_BATTERY_DFI_UPDATE),
            (std::vector<Image>{
                {48, 4}, {48, 8}, {48, 24}, {32, 4}, {32, 8}, {32, 24}, {16, 4}, {16, 8}, {16, 24}}));
  EXPECT_EQ(imagesOf(run.module(), IDI_BATTERY_DFI_UPDATE_SMALL),
            (std::vector<Image>{{32, 4}, {16, 4}, {21, 4}}));
}

// An icon file that is not whole adds nothing, and never reads past its end.
TEST(ModuleResources, APartIconFileAddsNothing) {
  const auto file = [](std::initializer_list<unsigned> bytes) {
    std::vector<std::byte> out;
    for (const unsigned b : bytes) out.push_back(static_cast<std::byte>(b));
    return out;
  };
  // One 1-byte image at offset 22: the directory, its entry, then the image.
  const auto whole = file({0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 24, 0, 1, 0, 0, 0, 22, 0, 0, 0, 0x5A});
  struct Case {
    const char* name;
    std::vector<std::byte> bytes;
  };
  auto cursorType = whole;
  cursorType[2] = std::byte{2};
  auto noImages = whole;
  noImages[4] = std::byte{0};
  auto pastTheEnd = whole;
  pastTheEnd[14] = std::byte{2};
  for (const auto& c : std::vector<Case>{{"empty", {}},
                                         {"only the directory", file({0, 0, 1, 0, 1, 0})},
                                         {"a cursor file", cursorType},
                                         {"no images", noImages},
                                         {"an image past the end", pastTheEnd},
                                         {"cut in the image", {whole.begin(), whole.end() - 1}}}) {
    host::Module module;
    EXPECT_FALSE(host::addIconGroup(module, 7, 1, c.bytes)) << c.name;
    EXPECT_EQ(module.find(RT_GROUP_ICON_ID, 7), nullptr) << c.name;
    EXPECT_EQ(module.find(RT_ICON_ID, 1), nullptr) << c.name;
  }
  host::Module module;
  ASSERT_TRUE(host::addIconGroup(module, 7, 1, whole));
  ASSERT_NE(module.find(RT_ICON_ID, 1), nullptr);
  EXPECT_EQ(module.find(RT_ICON_ID, 1)->bytes.size(), 1u);
}

}  // namespace
