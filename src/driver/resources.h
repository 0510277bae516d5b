// The memory a run needs, checked against what the machine has before anything is
// allocated, so that an input asking for too much gets a message instead of an abort.
#pragma once

#include "driver/status.h"
#include "input/parameters.h"

namespace hapfine {

struct MemoryNeeds {
  double traces = 0;     // bytes of the location and age samples of every chain
  double genealogies = 0;  // bytes of the genealogy matrices of every chain
  double histograms = 0;   // bytes of the bars of one histogram, made at the end of the run
};

MemoryNeeds memory_needs(const ParameterSet& pset);

// Refuses a run whose needs exceed `available` bytes (a negative value: unknown, no check),
// naming the input items that ask for the memory.
Status check_memory(const ParameterSet& pset, double available);

// Refuses starting allele frequencies that would take more than `available` bytes: one
// table of `alleles` rows by the loci for every chain. They are made while the input is read,
// before check_memory can look at the rest of the run.
Status check_frequency_memory(const ParameterSet& pset, int alleles, double available);

// What this machine can give a process now: available memory plus free swap, or -1. Never
// more than a ceiling set below.
double available_memory();

// Caps what available_memory() reports, for a process that must stay well inside what the
// machine has (a fuzzing engine that counts a large allocation as a failure). A negative
// value removes the cap.
void set_memory_ceiling(double bytes);

}  // namespace hapfine
