// The run log header: every parameter, the disease data as read and the sequence segments,
// echoed to the ".log" file before any chain runs.
#pragma once

#include "base/text_output.h"
#include "input/parameters.h"

namespace hapfine {

// `random_start` says that the starting locations were -99 in the input (and have been drawn).
void write_log_header(const RunInput& run, bool random_start, TextOut& log);

}  // namespace hapfine
