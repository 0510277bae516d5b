// An interrupt (SIGINT or SIGTERM, alike) asks the sampler to stop after the current
// iteration, so that the run still writes the summaries of what it sampled. Later interrupts
// are ignored: the stop is already on its way, and ending the process in the middle would
// leave the .dat and .log of this run beside the summaries of an earlier one. A process that
// must end at once is sent SIGKILL; the result files are then either the earlier complete
// ones or the new complete ones, never cut short (see driver/run_files.h).
#pragma once

namespace hapfine {

// Installed before the input is read, so that an interrupt during start-up is kept too.
void install_stop_handlers();
// The first signal that asked for the stop, or 0.
int stop_signal();

}  // namespace hapfine
