#pragma once

namespace app {

// Keeps what the process holds (the full-access key) out of core files and away from other
// processes of the same user: not dumpable (no core, no ptrace, /proc/PID/* root's), cores capped
// at 0. Called once at start-up.
void protectProcessSecrets();

}  // namespace app
