/*
 * Turns a key setting's text into two 16-bit words, or null: the text is split at spaces and tabs,
 * and exactly two pieces must remain, both 0x-prefixed hex.
 */
#include "app/options/key_setting.h"

#include <charconv>
#include <vector>

namespace app {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> result;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    if (i > start) result.push_back(text.substr(start, i - start));
  }
  return result;
}

std::optional<WORD> parseWord(std::string_view word) {
  // Three to six characters leave one to four digits, so the value is at most 0xFFFF and the cast
  // below loses nothing.
  if (word.size() < 3 || word.size() > 6 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X'))
    return std::nullopt;
  const std::string_view digits = word.substr(2);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  // from_chars stops at the first character that is not hex, so 0x12G4 is refused instead of being
  // read as 0x12.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return static_cast<WORD>(value);
}

}  // namespace

std::optional<FullAccessKey> parseFullAccessKey(std::string_view text) {
  const auto parts = words(text);
  if (parts.size() != 2) return std::nullopt;
  const auto first = parseWord(parts[0]);
  const auto second = parseWord(parts[1]);
  if (!first || !second) return std::nullopt;
  return FullAccessKey{*first, *second};
}

}  // namespace app
