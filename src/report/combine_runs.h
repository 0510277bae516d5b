// Several finished runs of one input, made into one: the checks that they can be combined
// (same data and settings, different seeds) and the combined results, whose chains are those
// of the first run, then those of the second, and so on.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "report/run_results.h"
#include "report/run_summary.h"

namespace hapfine::report {

// Log entries that may differ between runs of one input: the seed, the number of chains and
// the starting state (starting values and the root haplotype drawn from the seed). A starting
// value of a quantity the run does not update is compared all the same (see
// check_same_settings).
bool varies_between_runs(const std::string& caption);

// Whether the logs of two runs describe the same data and settings: every entry but those
// that vary between runs, and the screen-update interval, which only changes what is printed
// while a run goes. The mutation age or location that a run does not update must take the
// same values in both. Fails with a message naming both runs, the setting and the first log
// line where they differ.
Status check_same_settings(const std::string& name_a, const RunLog& a, const std::string& name_b, const RunLog& b);

// Two runs with the same seed repeat the same draws. A seed from the clock (logged as 0) is
// the one its run file records; without a run file it is not known and taken to differ.
Status check_different_seeds(const RunResults& a, const RunResults& b);

// A run can join a combination when it finished (log, trace to the last iteration and both
// histograms) and its data were read, not simulated from its own seed.
Status check_finished(const RunResults& run);

// Every run finished, every pair with the same settings and different seeds, no run twice.
Status check_combinable(const std::vector<RunResults>& runs);

// Two runs with founder lineages report the same units (the same rows of their founder tables).
Status check_same_units(const RunResults& a, const RunResults& b);

// The founder-lineage tables of several runs as one: every count summed (a pair that one run
// never saw counts 0 there), the probabilities recomputed from the sums.
void pool_founder_tables(const std::vector<RunResults>& runs, RunResults& combined);

// The runs as one: the first run's log (without the entries that vary between runs, and with
// the total number of chains), every run's chains in order, histograms likewise, the
// founder-lineage tables pooled, and the markers' places on the genome when every run's
// marker table gives the same. The haplotype tallies stay with each run. Expects runs that
// passed check_combinable.
RunResults combine_runs(const std::string& name, const std::vector<RunResults>& runs);

// Each run's name, seed, chains and its own convergence statistic.
std::vector<RunPart> run_parts(const std::vector<RunResults>& runs);

}  // namespace hapfine::report
