#pragma once

#include <cstddef>

// Dialog template IDD_BATTERY_DFI_UPDATE as the module's resource section holds it: a classic
// template in the resource compiler's binary layout.
extern const unsigned char* const IDD_BATTERY_DFI_UPDATE_TEMPLATE;
extern const std::size_t IDD_BATTERY_DFI_UPDATE_TEMPLATE_SIZE;
