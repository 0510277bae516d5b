// The memory a run's chains need, checked against what the machine has before anything is
// allocated, so that an input asking for too much gets a message instead of an abort.
#pragma once

#include "base/status.h"
#include "input/parameters.h"

namespace hapfine {

struct MemoryNeeds {
  double traces = 0;     // bytes of the location and age samples of every chain
  double genealogies = 0;  // bytes of the genealogy matrices of every chain
  double histograms = 0;   // bytes of the bars of one histogram, made at the end of the run
};

// With `companions` companion chains per chain (the exploring sampler's).
MemoryNeeds memory_needs(const ParameterSet& pset, int companions = 0);

// Refuses a run whose needs exceed `available` bytes (a negative value: unknown, no check),
// naming the input items that ask for the memory.
Status check_memory(const ParameterSet& pset, double available, int companions = 0);

}  // namespace hapfine
