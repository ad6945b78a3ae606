/*
 * Converts between UTF-8 and UTF-16 and makes text fit to show on one line. UTF-8 input goes
 * through walkUtf8, which hands a callback either a code point or a null for one bad byte; toUtf16
 * and printable differ only in that callback. toUtf8 joins surrogate pairs itself. Malformed input
 * never stops a conversion: it becomes U+FFFD, or hex in printable.
 */
#include "platform/host/text.h"

#include <cstdint>
#include <optional>

namespace host {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// U+20AC, for example, takes the three-byte branch and comes out as E2 82 AC. Surrogates are not
// checked for here; toUtf8 replaces them first.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// U+1F600 less 0x10000 is 0xF600, which splits into 0x3D and 0x200 and gives the pair D83D DE00.
void appendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

struct Decoded {
  char32_t code;
  std::size_t length;
};

// The code point that starts at `i`; null for a byte that starts no valid UTF-8 sequence there.
std::optional<Decoded> decodeUtf8(std::string_view text, std::size_t i) {
  const auto lead = static_cast<std::uint8_t>(text[i]);
  // The count of leading one bits gives the length. Continuation bytes (80 to BF) and F8 and above
  // start nothing and get 0.
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
  if (length == 0 || i + length > text.size()) return std::nullopt;
  // Masks off the length bits: for three bytes 0x7F >> 3 is 0x0F, leaving four payload bits.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(text[i + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  // Indexed by length, the smallest code point that needs that many bytes. C0 80 decodes to 0,
  // below 0x80, and is refused as overlong.
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kShortest[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return std::nullopt;
  return Decoded{c, length};
}

// Calls `each(decoded, at)` for every code point, `decoded` null for a byte that starts none.
template <typename Each>
void walkUtf8(std::string_view text, Each each) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto decoded = decodeUtf8(text, i);
    each(decoded, i);
    // After a bad byte only that byte is skipped, so a valid character right behind a broken
    // sequence is still found.
    i += decoded ? decoded->length : 1;
  }
}

void appendHex(std::string& out, std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  walkUtf8(text, [&](const std::optional<Decoded>& decoded, std::size_t at) {
    const char32_t c = decoded ? decoded->code : 0;
    if (c == 0x1B) {
      out += "\\e";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (!decoded || c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      // C0 and C1 controls, DEL, and bytes that are no character: each byte shown in hex.
      const std::size_t length = decoded ? decoded->length : 1;
      // A control such as U+0085 is shown as its two bytes, \xc2\x85.
      for (std::size_t k = 0; k < length; ++k) appendHex(out, static_cast<std::uint8_t>(text[at + k]));
    } else {
      // `decoded` is never null here: the branch above takes every undecoded byte.
      out.append(text, at, decoded->length);
    }
  });
  return out;
}

std::u16string foldCase(std::u16string_view text) {
  std::u16string result(text);
  for (char16_t& c : result) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return result;
}

std::string toUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // D83D DE00 joins to 0x10000 + 0xF400 + 0x200 = U+1F600, and the extra step of `i` skips the
    // second half. A half without its partner falls to the next branch.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = kReplacement;
    }
    appendUtf8(out, c);
  }
  return out;
}

std::u16string toUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
  out.reserve(text.size());
  walkUtf8(text, [&out](const std::optional<Decoded>& decoded, std::size_t) {
    appendUtf16(out, decoded ? decoded->code : kReplacement);
  });
  return out;
}

}  // namespace host
