// What the machine can give the process, asked before a run allocates its large tables so
// that an input asking for too much gets a message instead of an abort.
#pragma once

#include <string>

namespace hapfine {

// What this machine can give a process now: available memory plus free swap, or -1. Never
// more than a ceiling set below.
double available_memory();

// Caps what available_memory() reports, for a process that must stay well inside what the
// machine has (a fuzzing engine that counts a large allocation as a failure). A negative
// value removes the cap.
void set_memory_ceiling(double bytes);

// A byte count in whole megabytes, rounded up, as the refusal messages give it: "38 MB".
std::string megabytes(double bytes);

}  // namespace hapfine
