#pragma once

#include <optional>
#include <string_view>

#include "gauge/full_access_key.h"

namespace app {

// The full-access key as written in a setting: two words, "0xWWWW 0xWWWW" (1 to 4 hex digits each,
// separated by blanks). Null for anything else. Callers must not echo the text they passed.
std::optional<FullAccessKey> parseFullAccessKey(std::string_view text);

// What a malformed key is told with; it never repeats the value.
constexpr std::string_view kKeyFormatHint = "must be two words 0x0000 to 0xFFFF, written as 0xWWWW 0xWWWW";

}  // namespace app
