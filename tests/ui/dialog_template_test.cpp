/*
 * Checks the built-in dialog template from two sides: what the host parser reads out of it, and
 * how its raw bytes are laid out. The first test parses it whole and compares header and controls
 * with a table written out by hand. The second looks at the bytes without the parser, so a mistake
 * shared by template and parser would still show there. The last feeds the parser the shorter
 * prefixes and expects a refusal.
 */
#include "platform/host/dialog_template.h"

#include <gtest/gtest.h>

#include <span>

#include "ui/dialog_template.h"

namespace {

std::span<const std::byte> templateBytes() {
  return std::as_bytes(std::span(IDD_BATTERY_DFI_UPDATE_TEMPLATE, IDD_BATTERY_DFI_UPDATE_TEMPLATE_SIZE));
}

struct ExpectedItem {
  std::uint16_t id;
  // Set for the classes the template names by number, such as 0x0082 for Static; empty where it
  // spells the class out, as for msctls_progress32.
  std::optional<std::uint16_t> atom;
  std::u16string className;
  std::u16string text;
  std::uint32_t style;
  std::int16_t x, y, cx, cy;
};

TEST(DialogTemplate, ParsesBackToEveryValueOfTheDialog) {
  const auto parsed = host::parseDialogTemplate(templateBytes());
  // An assertion rather than an expectation, because the lines below dereference the result.
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->style, 0x90C802C0u);
  EXPECT_EQ(parsed->extendedStyle, 0u);
  EXPECT_EQ(std::tie(parsed->x, parsed->y, parsed->cx, parsed->cy), std::make_tuple(0, 0, 140, 157));
  EXPECT_EQ(parsed->menu, u"");
  EXPECT_EQ(parsed->className, u"");
  EXPECT_EQ(parsed->title, u"Battery DFI Update");
  EXPECT_EQ(parsed->pointSize, 10);
  EXPECT_EQ(parsed->font, u"Arial");

  const std::vector<ExpectedItem> expected = {
      {0xFFFF, std::nullopt, u"SIPPREF", u"", 0x40000000, -10, -10, 5, 5},
      {0xFFFF, 0x0082, u"Static",
       u"Please plug-in charger. Wait till charging current < 60 mA and then tap \"Download DFI\" button",
       0x50000000, 17, 19, 101, 33},
      {1002, 0x0082, u"Static", u"Charging current (mA) :", 0x50000000, 15, 71, 85, 15},
      {1000, 0x0080, u"Button", u"Download DFI", 0x50010001, 26, 91, 85, 27},
      {1001, std::nullopt, u"msctls_progress32", u"", 0x50800000, 17, 136, 103, 14},
      {0xFFFF, 0x0080, u"Button", u"Update Actions", 0x50000007, 7, 7, 126, 48},
      {0xFFFF, 0x0082, u"Static", u"100%", 0x50020000, 105, 125, 20, 8},
      {0xFFFF, 0x0082, u"Static", u"0%", 0x50020000, 14, 125, 12, 8},
      {1003, 0x0082, u"Static", u"", 0x50020000, 102, 71, 31, 8},
  };
  // The loop indexes both lists by the same number, so a differing count has to stop the test
  // here.
  ASSERT_EQ(parsed->items.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& item = parsed->items[i];
    const auto& want = expected[i];
    SCOPED_TRACE("control " + std::to_string(i + 1));
    EXPECT_EQ(item.id, want.id);
    EXPECT_EQ(item.classAtom, want.atom);
    EXPECT_EQ(item.className, want.className);
    EXPECT_EQ(item.text, want.text);
    EXPECT_EQ(item.style, want.style);
    EXPECT_EQ(item.extendedStyle, 0u);
    EXPECT_EQ(std::tie(item.x, item.y, item.cx, item.cy), std::tie(want.x, want.y, want.cx, want.cy));
    EXPECT_TRUE(item.creationData.empty());
  }
}

TEST(DialogTemplate, IsLaidOutAsTheResourceCompilerLaysItOut) {
  const auto bytes = templateBytes();
  // Header: style, no extended style, 9 items, at (0, 0), 140 x 157, then no menu and no class.
  const std::vector<std::uint8_t> header = {0xC0, 0x02, 0xC8, 0x90, 0, 0,   0, 0, 9, 0, 0,
                                            0,    0,    0,    140,  0, 157, 0, 0, 0, 0, 0};
  // Numbers are stored low byte first: the style 0x90C802C0 reads C0 02 C8 90, and the width 140
  // reads 140, 0.
  for (std::size_t i = 0; i < header.size(); ++i)
    EXPECT_EQ(std::to_integer<std::uint8_t>(bytes[i]), header[i]) << i;
  // Nothing follows the last item: its empty text and creation-data word end the template.
  EXPECT_EQ(std::to_integer<int>(bytes[bytes.size() - 4]) | std::to_integer<int>(bytes[bytes.size() - 3]), 0);
  // Windows requires a dialog template in memory to start on a 4-byte boundary.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(IDD_BATTERY_DFI_UPDATE_TEMPLATE) % 4, 0u);
}

TEST(DialogTemplate, EveryCutShortCopyIsRefused) {
  const auto bytes = templateBytes();
  // Runs from the empty prefix to one byte short of the whole, which the first test shows is
  // accepted.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(host::parseDialogTemplate(bytes.first(length))) << "accepted " << length << " bytes";
  }
}

}  // namespace
