#pragma once

#include <string>
#include <string_view>

#include "platform/linux/result.h"

namespace app {

// The man page from its source: each `.\" option --FLAG` line there becomes the tag of that option,
// made from its row of the option table, and the text below it is the option's. Every option of the
// table has its text, in the table's order, and no other option has any. In an option's text,
// "{default}" is written as the table's default of it; anywhere, "{allowed current}" as the currents
// an update may start at.
host::Result<std::string> manPageWithOptions(std::string_view source);

}  // namespace app
