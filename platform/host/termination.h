#pragma once

namespace host {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT are handled process-wide, so that no thread can end the
// process while they are held; SIGPIPE is ignored (a closed output is an output error). Called in
// main before any thread starts.
void installTerminationHandling();

// While held, a termination signal is recorded instead of acted on, and said once on standard
// error. Outside, it ends the process as it would without the tool.
void holdTermination(bool hold);
// Whether termination signals are held at the moment.
bool terminationHeld();
// A run starts with no signal recorded.
void forgetHeldSignal();
// A signal recorded while held, 0 when none.
int heldSignal();
// Whether a signal was recorded: the run is ending, and message boxes are answered at once.
bool terminationPending();

}  // namespace host
