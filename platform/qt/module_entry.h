#pragma once

#include <memory>
#include <string>

#include "platform/qt/qt_frontend.h"

namespace qtui {

// The one symbol the Qt module exports: it sets `frontend`, or leaves it null and sets `error`.
// The loader and the module are built from the same sources, so C++ types may cross.
using ModuleEntry = void (*)(int& argc, char** argv, const FrontendOptions& options,
                             std::unique_ptr<Frontend>& frontend, std::string& error);
inline constexpr const char* kModuleEntryName = "bdu_qt_create_frontend";
inline constexpr const char* kModuleFileName = "battery-dfi-update-qt.so";
// Where an installed module lives, from the folder of the installed executable.
inline constexpr const char* kInstalledModuleFolder = "../lib/battery-dfi-update";

}  // namespace qtui
