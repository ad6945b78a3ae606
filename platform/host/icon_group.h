#pragma once

#include <cstddef>
#include <span>

#include "platform/host/module.h"

namespace host {

// Puts an icon file's images into `module` as a resource compiler does: each image an RT_ICON
// resource, numbered from `firstIcon` in the file's order, and an RT_GROUP_ICON directory `group`
// that names them. False, with nothing added, for bytes that are not a whole icon file.
bool addIconGroup(Module& module, WORD group, WORD firstIcon, std::span<const std::byte> iconFile);

}  // namespace host
