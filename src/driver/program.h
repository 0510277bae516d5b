// The run from start to end: input, result files, chains, sampler, summaries.
#pragma once

#include "driver/text_output.h"

namespace hapfine {

// Runs the program on its command line and returns the exit status. Everything meant for
// standard output, failure messages included, goes to `screen`.
int run_program(int argc, const char* const* argv, TextOut& screen);

}  // namespace hapfine
