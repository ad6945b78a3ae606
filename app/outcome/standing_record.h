#pragma once

namespace app {

// A Download DFI command that returns with its journal record standing had the gauge's word
// neither way: one read at the normal address, the readout's own, settles it. An answer shows the
// battery out of ROM mode (a wrong key, a refused subcommand) and the record goes; silence (a
// pulled cable) keeps it. The read is the host's: the bus log shows it, the trace does not.
void settleStandingRecord();

}  // namespace app
