/*
 * Checks two text outputs of the platform: number formatting into a bounded buffer, and console
 * tracing. The first compares both the text and the untouched rest of the buffer; the second reads
 * back what the host fixture's trace collected.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/host_fixture.h"

namespace {

struct FormatCase {
  int value;
  std::size_t bound;
  std::u16string expected;
};

class BoundedFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(BoundedFormat, PadsToThreeDigitsAndNeverPassesTheBound) {
  const auto& [value, bound, expected] = GetParam();
  WCHAR buffer[16];
  // The filler makes a write at or beyond the bound visible to the loop below.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  FormatBoundedW(buffer, bound, u"%0003d", value);
  EXPECT_EQ(std::u16string(buffer), expected);
  for (std::size_t i = bound; i < std::size(buffer); ++i)
    EXPECT_EQ(buffer[i], u'#') << "wrote past the bound at " << i;
}

// The bound counts the terminator: 123456 with bound 6 keeps five digits, and 99 becomes "099", of
// which bound 2 leaves "0".
INSTANTIATE_TEST_SUITE_P(Readout, BoundedFormat,
                         ::testing::Values(FormatCase{7, 6, u"007"}, FormatCase{45, 6, u"045"},
                                           FormatCase{0, 6, u"000"}, FormatCase{2000, 6, u"2000"},
                                           FormatCase{1234, 6, u"1234"}, FormatCase{123456, 6, u"12345"},
                                           FormatCase{99, 2, u"0"}));

// The console gets each traced text whole, whether it fits the formatting buffer or not.
TEST(ConsoleTrace, PassesShortAndLongLinesWhole) {
  test::HostFixture host;
  const std::string longName(600, 'r');
  ConsoleTrace(" i =%d   \r\n", 7);
  ConsoleTrace(" %s|%x", longName.c_str(), 0xABu);
  ConsoleTrace("%s", "");
  EXPECT_EQ(host.trace.text(), " i =7   \r\n " + longName + "|ab");
}

}  // namespace
