// Formatting a number into the dialog's text, and the device console's trace lines.
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/services.h"
#include "platform/platform.h"

int FormatBoundedW(WCHAR* buffer, std::size_t bound, LPCWSTR format, int value) {
  if (buffer == nullptr || bound == 0 || format == nullptr) return -1;
  // The host's wide characters are 32 bits: format there, then narrow each character back.
  std::wstring wideFormat;
  for (const char16_t* c = format; *c != u'\0'; ++c) wideFormat += static_cast<wchar_t>(*c);
  std::vector<wchar_t> wide(bound + 1, L'\0');
  const int written = std::swprintf(wide.data(), bound, wideFormat.c_str(), value);
  // swprintf leaves the buffer unterminated when the text does not fit; the bound holds anyway.
  wide[bound - 1] = L'\0';
  std::size_t i = 0;
  for (; i + 1 < bound && wide[i] != L'\0'; ++i) buffer[i] = static_cast<WCHAR>(wide[i]);
  buffer[i] = u'\0';
  return written < 0 ? -1 : static_cast<int>(i);
}

void ConsoleTrace(const char* format, ...) {
  // Looked up once: a whole update writes some 1,500 fragments.
  host::Services& services = host::services();
  // A device with no console attached, and nobody recording: nothing to format.
  if (services.events == nullptr && !services.trace.keeps()) return;
  // Nearly every line fits a small buffer: format it once there, and again only when it is longer.
  std::array<char, 256> line{};
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(line.data(), line.size(), format, arguments);
  va_end(arguments);
  std::string longer;
  std::string_view text;
  if (length > 0 && static_cast<std::size_t>(length) < line.size()) {
    text = std::string_view(line.data(), static_cast<std::size_t>(length));
  } else if (length > 0) {
    longer.assign(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(longer.data(), longer.size(), format, again);
    longer.pop_back();
    text = longer;
  }
  va_end(again);
  if (text.empty()) return;
  if (services.events != nullptr) services.events->traced(text);
  services.trace.write(text);
}
