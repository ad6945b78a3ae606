/*
 * Turns the bytes of a classic dialog template into a DialogTemplate. parseDialogTemplate reads
 * the header in its fixed order, then calls readItem once for each control the header counts. Both
 * draw on one Reader, whose offset carries the position from field to field, so fields must be
 * read in exactly the order they are stored. The first read that fails ends the parse with an
 * empty result, and no partly filled template gets out.
 */
#include "platform/host/dialog_template.h"

namespace host {

namespace {

constexpr std::uint16_t kOrdinalMark = 0xFFFF;
constexpr std::uint32_t kExtendedSignature = 0xFFFF0001u;  // dlgVer 1, signature 0xFFFF

std::u16string predefinedClassName(std::uint16_t atom) {
  switch (atom) {
    case 0x0080:
      return u"Button";
    case 0x0081:
      return u"Edit";
    case 0x0082:
      return u"Static";
    case 0x0083:
      return u"ListBox";
    case 0x0084:
      return u"ScrollBar";
    case 0x0085:
      return u"ComboBox";
    // An unknown atom gives an empty name, which readItem refuses.
    default:
      return u"";
  }
}

// Reads little-endian fields from a span and fails, never overruns, when the bytes run out.
class Reader {
 public:
  explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}

  // A failed read leaves the offset where it was, and the offset never passes the end of the span;
  // bytes() relies on that for its subtraction.
  bool word(std::uint16_t& out) {
    if (offset_ + 2 > bytes_.size()) return false;
    out = static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes_[offset_]) |
                                     (std::to_integer<unsigned>(bytes_[offset_ + 1]) << 8));
    offset_ += 2;
    return true;
  }
  bool dword(std::uint32_t& out) {
    std::uint16_t low = 0, high = 0;
    if (!word(low) || !word(high)) return false;
    out = low | (static_cast<std::uint32_t>(high) << 16);
    return true;
  }
  bool shortValue(std::int16_t& out) {
    std::uint16_t raw = 0;
    if (!word(raw)) return false;
    out = static_cast<std::int16_t>(raw);
    return true;
  }
  bool string(std::u16string& out) {
    out.clear();
    for (std::uint16_t c = 0; word(c);) {
      if (c == 0) return true;
      out += static_cast<char16_t>(c);
    }
    return false;
  }
  // A name or an ordinal: 0 for none, 0xFFFF and a number, or a string.
  bool nameOrOrdinal(std::u16string& name, std::optional<std::uint16_t>& ordinal) {
    std::uint16_t first = 0;
    if (!word(first)) return false;
    name.clear();
    ordinal.reset();
    if (first == 0) return true;
    if (first == kOrdinalMark) {
      std::uint16_t value = 0;
      if (!word(value)) return false;
      ordinal = value;
      return true;
    }
    // The first word was already a character of the string, so step back and read it again as part
    // of the name.
    offset_ -= 2;
    return string(name);
  }
  bool bytes(std::size_t count, std::vector<std::byte>& out) {
    // Compares with what is left instead of adding to the offset, so a huge count cannot wrap
    // around.
    if (count > bytes_.size() - offset_) return false;
    out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
               bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + count));
    offset_ += count;
    return true;
  }
  bool alignTo(std::size_t boundary) {
    // Rounds up, counting from the start of the span and not from a memory address: with boundary
    // 4, offset 22 becomes 24 and 24 stays.
    const std::size_t aligned = (offset_ + boundary - 1) / boundary * boundary;
    if (aligned > bytes_.size()) return false;
    offset_ = aligned;
    return true;
  }

 private:
  std::span<const std::byte> bytes_;
  std::size_t offset_ = 0;
};

bool readItem(Reader& reader, DialogItem& item) {
  if (!reader.alignTo(4)) return false;
  if (!reader.dword(item.style) || !reader.dword(item.extendedStyle) || !reader.shortValue(item.x) ||
      !reader.shortValue(item.y) || !reader.shortValue(item.cx) || !reader.shortValue(item.cy) ||
      !reader.word(item.id)) {
    return false;
  }
  if (!reader.nameOrOrdinal(item.className, item.classAtom)) return false;
  // Once the atom has its name, later checks such as the dialog manager's need to look at
  // className alone.
  if (item.classAtom) item.className = predefinedClassName(*item.classAtom);
  if (item.className.empty()) return false;
  std::optional<std::uint16_t> textOrdinal;
  if (!reader.nameOrOrdinal(item.text, textOrdinal)) return false;
  std::uint16_t creationSize = 0;
  if (!reader.word(creationSize)) return false;
  // In a classic template the size counts its own word.
  return creationSize < 2 || reader.bytes(creationSize - 2u, item.creationData);
}

}  // namespace

std::optional<DialogTemplate> parseDialogTemplate(std::span<const std::byte> bytes) {
  Reader reader(bytes);
  DialogTemplate result;
  std::uint16_t count = 0;
  if (!reader.dword(result.style) || result.style == kExtendedSignature) return std::nullopt;
  if (!reader.dword(result.extendedStyle) || !reader.word(count) || !reader.shortValue(result.x) ||
      !reader.shortValue(result.y) || !reader.shortValue(result.cx) || !reader.shortValue(result.cy)) {
    return std::nullopt;
  }
  std::optional<std::uint16_t> menuOrdinal, classOrdinal;
  if (!reader.nameOrOrdinal(result.menu, menuOrdinal) ||
      !reader.nameOrOrdinal(result.className, classOrdinal) || !reader.string(result.title)) {
    return std::nullopt;
  }
  // The font fields are present only with this style bit; reading them without it would eat into
  // the first item.
  if ((result.style & DS_SETFONT) != 0 && (!reader.word(result.pointSize) || !reader.string(result.font))) {
    return std::nullopt;
  }
  // The count is a 16-bit word, so at most 65535 items are made before their bytes are read. Bytes
  // after the last item are ignored.
  result.items.resize(count);
  for (auto& item : result.items) {
    if (!readItem(reader, item)) return std::nullopt;
  }
  return result;
}

}  // namespace host
