#pragma once

namespace app {

constexpr int kExitSuccess = 0;
// The scripted operator's update did not succeed.
constexpr int kExitUpdateFailed = 1;
// A bad option, setting, key or state file: nothing was started.
constexpr int kExitBadSetup = 2;
// The run did what it was asked, but an output asked for could not be written whole.
constexpr int kExitOutputIncomplete = 3;
// A signal N held through the update's ROM mode ended the run after it: 128 + N.
constexpr int kExitSignalBase = 128;

}  // namespace app
