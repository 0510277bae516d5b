// An interrupt (SIGINT or SIGTERM) asks the sampler to stop after the current iteration, so
// that the run still writes the summaries of what it sampled. A second interrupt ends the
// process at once.
#pragma once

namespace hapfine {

void install_stop_handlers();
// The signal that asked for the stop, or 0.
int stop_signal();

}  // namespace hapfine
