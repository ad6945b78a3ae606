/*
 * Runs app::parseFullAccessKey() over a table of texts, each paired with the key it must give or
 * with nothing when it must be refused. Case, tabs and outer blanks do not matter, but the prefix
 * and the number of words do.
 */
#include "app/options/key_setting.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
  const char* text;
  std::optional<FullAccessKey> expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the quoted text in place of the
// case's raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class KeySetting : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeySetting, TakesExactlyTwoHexWordsOf16Bits) {
  const auto parsed = app::parseFullAccessKey(GetParam().text);
  // Fatal, so the comparisons below dereference `expected` only when both sides hold a key.
  ASSERT_EQ(parsed.has_value(), GetParam().expected.has_value());
  if (parsed) {
    EXPECT_EQ(parsed->first, GetParam().expected->first);
    EXPECT_EQ(parsed->second, GetParam().expected->second);
  }
}

// The last case shows that length counts as well as value: 0x00001 is only 1, yet its five digits
// are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeySetting,
    ::testing::Values(KeyCase{"0x1234 0x5678", FullAccessKey{0x1234, 0x5678}},
                      KeyCase{"  0X00ff\t0xFFFF  ", FullAccessKey{0x00FF, 0xFFFF}},
                      KeyCase{"0x0 0x1", FullAccessKey{0x0000, 0x0001}},
                      // missing, one and three words
                      KeyCase{"", std::nullopt}, KeyCase{"   ", std::nullopt},
                      KeyCase{"0x1234", std::nullopt}, KeyCase{"0x1234 0x5678 0x9abc", std::nullopt},
                      // not hex, no prefix, signs, separators
                      KeyCase{"0x12g4 0x5678", std::nullopt}, KeyCase{"1234 5678", std::nullopt},
                      KeyCase{"0x 0x1", std::nullopt}, KeyCase{"-0x1 0x2", std::nullopt},
                      KeyCase{"0x+1 0x2", std::nullopt}, KeyCase{"0x1234,0x5678", std::nullopt},
                      KeyCase{"0x1234 0x5678,", std::nullopt},
                      // over 16 bits
                      KeyCase{"0x10000 0x1", std::nullopt}, KeyCase{"0x1 0x00001", std::nullopt}));

}  // namespace
