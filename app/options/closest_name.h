#pragma once

#include <string_view>
#include <vector>

namespace app {

// The known name that `typed` is most likely a typing slip of (a swap of neighbours counts as one
// edit); empty when none is near enough.
std::string_view closestName(std::string_view typed, const std::vector<std::string_view>& known);

}  // namespace app
