#pragma once

#include <string_view>

namespace qtui {

// Whether a platform plugin that Qt would load for `name` is installed where Qt looks for one.
// Qt ends the process when the plugin of the platform it starts on is missing.
bool platformPluginInstalled(std::string_view name);

}  // namespace qtui
