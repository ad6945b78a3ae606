#pragma once

#include <string>
#include <string_view>

namespace host {

// The logic's texts are UTF-16; the host's files, terminals and logs speak UTF-8.
std::string toUtf8(std::u16string_view text);
std::u16string toUtf16(std::string_view text);

// Text as it may reach a terminal, on one line: ESC, line breaks and tabs as \e \n \r \t, other
// control characters and bytes that are no UTF-8 as \xHH.
std::string printable(std::string_view text);

// ASCII letters in lower case: the device compares class and device names this way.
std::u16string foldCase(std::u16string_view text);

}  // namespace host
