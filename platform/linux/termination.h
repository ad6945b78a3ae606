#pragma once

namespace host {

// Every signal whose default action ends the process, but SIGUSR1 (the dialog's outside message),
// is handled process-wide, so that no thread can end the process while they are held; SIGPIPE is
// ignored (a closed output is an output error). A signal the tool was started with ignored stays
// ignored. Called in main before any thread starts.
void installTerminationHandling();

// While held, such a signal is recorded instead of acted on, and said once on standard error; a
// fault signal (SIGSEGV, SIGABRT, ...) only when another process sent it, since a fault of the
// tool's own cannot be carried on from. Job-control stops are ignored meanwhile. Outside, a signal
// ends the process as it would without the tool.
void holdTermination(bool hold);
// Where the notice of a held signal goes: a descriptor of standard error that never blocks (a
// socket is sent to without waiting; a file on a disk through a thread that waits for it in the
// handler's place); standard error itself until this is called.
void sayNoticesOn(int fd, bool socket, bool onDisk);
// Whether termination signals are held at the moment.
bool terminationHeld();
// A run starts with no signal recorded.
void forgetHeldSignal();
// A signal recorded while held, 0 when none.
int heldSignal();
// Whether a signal was recorded: the run is ending, and message boxes are answered at once.
bool terminationPending();
// Readable from the moment a signal is recorded until it is forgotten, so that an event loop
// waiting on a message box wakes and answers it; -1 before the handling is installed.
int heldSignalWakeFd();

}  // namespace host
