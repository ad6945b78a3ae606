#include "update/update.h"

namespace {

constexpr int HEX_DIGITS = 2 * IMAGE_DIGEST_SIZE;
// Digest, separator and a name as long as the device allows: a longer line names no image.
constexpr int LINE_LIMIT = HEX_DIGITS + 2 + MAX_PATH;
constexpr DWORD CHUNK_SIZE = 128;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

WCHAR FoldedAscii(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c; }

// The file name of a device path: what follows its last backslash.
LPCWSTR FileName(LPCWSTR path) {
  LPCWSTR name = path;
  for (LPCWSTR c = path; *c != 0; ++c) {
    if (*c == u'\\') name = c + 1;
  }
  return name;
}

// As the device's file system matches names: ignoring the case of ASCII letters.
bool SameName(const char* text, int length, LPCWSTR name) {
  int i = 0;
  for (; i < length && name[i] != 0; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 || FoldedAscii(c) != FoldedAscii(name[i])) return false;
  }
  return i == length && name[i] == 0;
}

struct ChecksumSearch {
  LPCWSTR name;
  const BYTE* digest;
  bool listed;
  bool mismatched;
};

// One line as sha256sum writes it: 64 hex digits, a space, a space or '*', the file name (maybe
// after "./"). A line
// in any other form (an escaped name among them) names none of the images, as sha256sum -c skips it.
void CheckLine(const char* line, int length, ChecksumSearch& search) {
  if (length > 0 && line[length - 1] == '\r') --length;
  if (length < HEX_DIGITS + 3 || line[HEX_DIGITS] != ' ' ||
      (line[HEX_DIGITS + 1] != ' ' && line[HEX_DIGITS + 1] != '*'))
    return;
  BYTE listed[IMAGE_DIGEST_SIZE];
  for (int i = 0; i < IMAGE_DIGEST_SIZE; ++i) {
    const int high = HexValue(line[2 * i]);
    const int low = HexValue(line[2 * i + 1]);
    if (high < 0 || low < 0) return;
    listed[i] = static_cast<BYTE>(high << 4 | low);
  }
  int nameStart = HEX_DIGITS + 2;
  // "./NAME", as sha256sum writes it for "sha256sum ./*.dfi", is the same file.
  while (length - nameStart > 2 && line[nameStart] == '.' && line[nameStart + 1] == '/') nameStart += 2;
  if (!SameName(line + nameStart, length - nameStart, search.name)) return;
  search.listed = true;
  for (int i = 0; i < IMAGE_DIGEST_SIZE; ++i) {
    if (search.digest == nullptr || listed[i] != search.digest[i]) search.mismatched = true;
  }
}

// Every line of the open checksum file; false when it could not be read to its end.
bool SearchChecksums(HANDLE file, ChecksumSearch& search) {
  char line[LINE_LIMIT];
  int length = 0;
  bool overlong = false;
  BYTE chunk[CHUNK_SIZE];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk, CHUNK_SIZE, &got, nullptr)) return false;
    for (DWORD i = 0; i < got; ++i) {
      const char c = static_cast<char>(chunk[i]);
      if (c == '\n') {
        if (!overlong) CheckLine(line, length, search);
        length = 0;
        overlong = false;
      } else if (length < LINE_LIMIT) {
        line[length++] = c;
      } else {
        overlong = true;
      }
    }
    if (got == 0) break;
  }
  if (length > 0 && !overlong) CheckLine(line, length, search);
  return true;
}

}  // namespace

ChecksumVerdict CheckImageDigest(LPCWSTR imagePath) {
  WIN32_FIND_DATAW found;
  HANDLE existing = FindFirstFileW(DFI_CHECKSUMS, &found);
  if (existing == INVALID_HANDLE_VALUE) return CHECKSUMS_ABSENT;
  FindClose(existing);

  // From here on the list is in force: anything that keeps it from vouching for the image stops the run.
  HANDLE file =
      CreateFileW(DFI_CHECKSUMS, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return CHECKSUMS_MISMATCH;
  ChecksumSearch search = {FileName(imagePath), g_dfiRun.digestKnown ? g_dfiRun.imageDigest : nullptr, false,
                           false};
  const bool read = SearchChecksums(file, search);
  CloseHandle(file);
  return read && search.listed && !search.mismatched ? CHECKSUMS_MATCH : CHECKSUMS_MISMATCH;
}
