#pragma once

#include <ostream>
#include <string_view>

namespace app {

// One line on standard error, after the tool's name; whatever it echoes reaches the terminal
// escaped, on that one line.
void tell(std::ostream& err, std::string_view line);

}  // namespace app
