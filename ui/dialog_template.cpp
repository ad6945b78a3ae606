/*
 * Builds a binary dialog template at compile time from the ITEMS table. WriteTemplate() is
 * evaluated twice: with a writer that has no buffer, to learn the size, and then with one that
 * fills an array of exactly that size. Because both passes run the same code, a change to the
 * table or the layout carries over to the size by itself. The result is exported as a pointer and
 * a length.
 */
#include "ui/dialog_template.h"

#include <array>

#include "ui/resource.h"

namespace {

constexpr WORD ATOM_BUTTON = 0x0080;
constexpr WORD ATOM_STATIC = 0x0082;

constexpr DWORD DIALOG_STYLE = 0x90C802C0;  // popup, visible, caption, system menu, modal frame, font
// WS_CHILD without WS_VISIBLE (0x10000000); the styles below have both, hence their leading 5.
constexpr DWORD STYLE_CHILD_HIDDEN = 0x40000000;
constexpr DWORD STYLE_STATIC_LEFT = 0x50000000;
constexpr DWORD STYLE_DEFAULT_BUTTON = 0x50010001;
constexpr DWORD STYLE_BORDERED = 0x50800000;
constexpr DWORD STYLE_GROUP_BOX = 0x50000007;
constexpr DWORD STYLE_GROUP_START = 0x50020000;

struct TemplateItem {
  DWORD style;
  short x, y, cx, cy;
  int id;
  WORD classAtom;  // 0 when the class goes by name
  const char16_t* className;
  const char16_t* text;
};

constexpr TemplateItem ITEMS[] = {
    {STYLE_CHILD_HIDDEN, -10, -10, 5, 5, IDC_STATIC, 0, u"SIPPREF", u""},
    {STYLE_STATIC_LEFT, 17, 19, 101, 33, IDC_STATIC, ATOM_STATIC, nullptr,
     u"Please plug-in charger. Wait till charging current < 60 mA and then tap \"Download DFI\" button"},
    {STYLE_STATIC_LEFT, 15, 71, 85, 15, IDC_CURRENT_LABEL, ATOM_STATIC, nullptr, u"Charging current (mA) :"},
    {STYLE_DEFAULT_BUTTON, 26, 91, 85, 27, IDC_DOWNLOAD_DFI, ATOM_BUTTON, nullptr, u"Download DFI"},
    {STYLE_BORDERED, 17, 136, 103, 14, IDC_PROGRESS, 0, u"msctls_progress32", u""},
    {STYLE_GROUP_BOX, 7, 7, 126, 48, IDC_STATIC, ATOM_BUTTON, nullptr, u"Update Actions"},
    {STYLE_GROUP_START, 105, 125, 20, 8, IDC_STATIC, ATOM_STATIC, nullptr, u"100%"},
    {STYLE_GROUP_START, 14, 125, 12, 8, IDC_STATIC, ATOM_STATIC, nullptr, u"0%"},
    {STYLE_GROUP_START, 102, 71, 31, 8, IDC_CURRENT_VALUE, ATOM_STATIC, nullptr, u""},
};

// Writes little-endian words into `out`, or only counts them when `out` is null.
class TemplateWriter {
 public:
  constexpr explicit TemplateWriter(unsigned char* out) : out_(out) {}
  constexpr void Word(unsigned value) {
    Byte(value & 0xFF);
    Byte((value >> 8) & 0xFF);
  }
  constexpr void Dword(unsigned long value) {
    Word(static_cast<unsigned>(value & 0xFFFF));
    Word(static_cast<unsigned>(value >> 16));
  }
  constexpr void String(const char16_t* text) {
    for (; *text != u'\0'; ++text) Word(*text);
    Word(0);
  }
  // Pads relative to the start of the template, so it aligns real addresses only because
  // TEMPLATE_BYTES is itself aligned to 4.
  constexpr void AlignToDword() {
    while (size_ % 4 != 0) Byte(0);
  }
  constexpr std::size_t Size() const { return size_; }

 private:
  constexpr void Byte(unsigned value) {
    if (out_ != nullptr) out_[size_] = static_cast<unsigned char>(value);
    // Counts without a buffer too, which is what lets the sizing pass work.
    ++size_;
  }
  unsigned char* out_;
  std::size_t size_ = 0;
};

// The order and width of these writes are the format: the dialog manager finds fields by position,
// so one missing word shifts everything after it.
constexpr void WriteTemplate(TemplateWriter& w) {
  w.Dword(DIALOG_STYLE);
  w.Dword(0);
  // The item count comes from the table, so a new control needs only a new row. Position (0, 0)
  // and size 140 x 157 follow, in dialog units.
  w.Word(sizeof ITEMS / sizeof ITEMS[0]);
  w.Word(0);
  w.Word(0);
  w.Word(140);
  w.Word(157);
  w.Word(0);  // no menu
  w.Word(0);  // default class
  w.String(u"Battery DFI Update");
  w.Word(10);  // the style asks for a font: point size, then face
  w.String(u"Arial");
  for (const auto& item : ITEMS) {
    // Each item must start on a 4-byte boundary, but the strings before it can end on any even
    // offset: at 62, two zero bytes bring it to 64.
    w.AlignToDword();
    w.Dword(item.style);
    w.Dword(0);
    // The cast keeps the two's complement bits of a negative value: -10 is written as 0xFFF6, and
    // the id -1 as 0xFFFF.
    w.Word(static_cast<unsigned short>(item.x));
    w.Word(static_cast<unsigned short>(item.y));
    w.Word(static_cast<unsigned short>(item.cx));
    w.Word(static_cast<unsigned short>(item.cy));
    w.Word(static_cast<unsigned short>(item.id));
    // The word 0xFFFF announces a predefined class number in place of a name. A row with atom 0
    // must therefore have a className, since String() reads through it.
    if (item.classAtom != 0) {
      w.Word(0xFFFF);
      w.Word(item.classAtom);
    } else {
      w.String(item.className);
    }
    w.String(item.text);
    w.Word(0);  // no creation data
  }
}

constexpr std::size_t TemplateSize() {
  TemplateWriter counter(nullptr);
  WriteTemplate(counter);
  return counter.Size();
}

constexpr std::array<unsigned char, TemplateSize()> BuildTemplate() {
  std::array<unsigned char, TemplateSize()> bytes{};
  TemplateWriter writer(bytes.data());
  WriteTemplate(writer);
  return bytes;
}

alignas(4) constexpr std::array<unsigned char, TemplateSize()> TEMPLATE_BYTES = BuildTemplate();

}  // namespace

// The extern declarations in the header give these constants external linkage; without that
// include they would be local to this file.
const unsigned char* const IDD_BATTERY_DFI_UPDATE_TEMPLATE = TEMPLATE_BYTES.data();
const std::size_t IDD_BATTERY_DFI_UPDATE_TEMPLATE_SIZE = TEMPLATE_BYTES.size();
