/*
 * Checks conversion between UTF-8 and UTF-16, and the escaping that makes text printable on one
 * line.
 */
#include "platform/host/text.h"

#include <gtest/gtest.h>

namespace {

TEST(HostText, RoundTripsAndReplacesBrokenSequences) {
  // The literals are split before "A" because it is a hex digit and would otherwise extend the
  // \xb5 escape.
  EXPECT_EQ(host::toUtf8(u"Battery DFI Update \u00b5A \U0001F50B"),
            "Battery DFI Update \xc2\xb5"
            "A \xf0\x9f\x94\x8b");
  EXPECT_EQ(host::toUtf16("\xc2\xb5"
                          "A \xf0\x9f\x94\x8b"),
            u"\u00b5A \U0001F50B");
  // 0xff never occurs in UTF-8 and the final 0xc2 lacks its second byte; each becomes one U+FFFD.
  EXPECT_EQ(host::toUtf16("a\xff"
                          "b\xc2"),
            u"a\uFFFDb\uFFFD");
  EXPECT_EQ(host::toUtf8(std::u16string(1, u'\xD800')), "\xef\xbf\xbd");
}

TEST(HostText, PrintableTextHoldsNoControlAndStaysOnOneLine) {
  // Both \xc2\xb5 and \xc2\x9b start with the same byte, yet only the second, a control, is
  // escaped.
  const std::pair<std::string, std::string> cases[] = {
      {"/tmp/plain \xc2\xb5"
       "A \xf0\x9f\x94\x8b",
       "/tmp/plain \xc2\xb5"
       "A \xf0\x9f\x94\x8b"},
      {"x\x1b]0;T\x07\x1b[2J", "x\\e]0;T\\x07\\e[2J"},
      {"a\nresult: the update succeeded\r", "a\\nresult: the update succeeded\\r"},
      {"tab\there\x7f", "tab\\there\\x7f"},
      // C1 controls (CSI as U+009B), stray and overlong bytes.
      {"\xc2\x9b"
       "2J \xff \xc0\xaf",
       "\\xc2\\x9b"
       "2J \\xff \\xc0\\xaf"},
  };
  for (const auto& [raw, shown] : cases) EXPECT_EQ(host::printable(raw), shown) << shown;
}

}  // namespace
