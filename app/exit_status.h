#pragma once

namespace app {

constexpr int kExitSuccess = 0;
// The scripted operator's update did not succeed.
constexpr int kExitUpdateFailed = 1;
// A bad option, setting, key or state file: nothing was started.
constexpr int kExitBadSetup = 2;

}  // namespace app
