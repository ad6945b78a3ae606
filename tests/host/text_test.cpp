#include "platform/host/text.h"

#include <gtest/gtest.h>

namespace {

TEST(HostText, RoundTripsAndReplacesBrokenSequences) {
  EXPECT_EQ(host::toUtf8(u"Battery DFI Update \u00b5A \U0001F50B"),
            "Battery DFI Update \xc2\xb5"
            "A \xf0\x9f\x94\x8b");
  EXPECT_EQ(host::toUtf16("\xc2\xb5"
                          "A \xf0\x9f\x94\x8b"),
            u"\u00b5A \U0001F50B");
  EXPECT_EQ(host::toUtf16("a\xff"
                          "b\xc2"),
            u"a\uFFFDb\uFFFD");
  EXPECT_EQ(host::toUtf8(std::u16string(1, u'\xD800')), "\xef\xbf\xbd");
}

}  // namespace
