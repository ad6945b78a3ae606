// Finds and loads the Qt module; nothing here depends on Qt.
#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/qt/display_check.h"
#include "platform/qt/module_entry.h"
#include "platform/qt/qt_frontend.h"

namespace qtui {

namespace {

// Starts with a semicolon because it is appended to an unfinished message, keeping each failure on
// one line.
constexpr const char* kFallback = "; use --operator auto to run the scripted operator in the terminal";

// Built from the running executable's real path, so neither a symlink nor the working directory
// matters: /usr/bin/x gives /usr/bin first, then /usr/lib/battery-dfi-update. Empty when that path
// cannot be read, which ends in loadFrontend's last failure.
std::vector<std::filesystem::path> moduleCandidates() {
  std::error_code failed;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return {};
  const auto folder = executable.parent_path();
  return {folder / kModuleFileName, (folder / kInstalledModuleFolder / kModuleFileName).lexically_normal()};
}

}  // namespace

host::Result<std::unique_ptr<Frontend>> loadFrontend(int& argc, char** argv, const FrontendOptions& options) {
  // Looks at environment variables only, before Qt is loaded; whether the display answers is
  // checked later, in the module's entry.
  if (!displayAvailable(currentDisplayEnvironment()))
    return host::Failure{std::string("no display for the dialog (set DISPLAY or WAYLAND_DISPLAY, or "
                                     "QT_QPA_PLATFORM=eglfs or linuxfb)") +
                         kFallback};
  for (const auto& candidate : moduleCandidates()) {
    std::error_code failed;
    // A path that cannot be examined counts as absent. The first file that exists decides: if it
    // fails to load, the next is not tried.
    if (!std::filesystem::exists(candidate, failed)) continue;
    // Never unloaded: Qt keeps state that must not outlive its code.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW makes unresolved symbols fail here, not at a later call.
    if (module == nullptr)
      return host::Failure{std::string("cannot load the dialog: ") + dlerror() + kFallback};
    const auto entry = reinterpret_cast<ModuleEntry>(dlsym(module, kModuleEntryName));
    if (entry == nullptr)
      return host::Failure{"cannot load the dialog: " + candidate.string() + " is not the dialog module" +
                           kFallback};
    std::unique_ptr<Frontend> frontend;
    std::string error;
    entry(argc, argv, options, frontend, error);
    // The entry returns nothing, so a null frontend is the sign of failure.
    if (!frontend) return host::Failure{error + kFallback};
    return frontend;
  }
  return host::Failure{std::string("cannot load the dialog: ") + kModuleFileName +
                       " is neither beside the program nor in " + kInstalledModuleFolder + " from it" +
                       kFallback};
}

}  // namespace qtui
