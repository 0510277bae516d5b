// Whether the result files are the complete set that one hapfine run leaves: a report made
// from a set with a file missing, emptied or cut short, or from summaries of another run beside
// this run's trace, would answer for a run that never produced them.
#pragma once

#include "base/status.h"
#include "report/run_results.h"

namespace hapfine::report {

// Refuses, naming the file, a set of result files in which
// - the log or the trace is missing or empty (hapfine writes both when a run starts);
// - the location or age histograms are missing, or empty although the trace reaches the
//   sampling iterations (a run that was killed before it wrote them);
// - the histograms hold more or fewer samples per chain than the trace's iterations leave
//   room for (the summaries of an earlier run beside a killed run's trace);
// - the final haplotypes, or a tally the log says the run stored, are empty.
// Missing haplotype files only leave their sections out, as the files a user may delete.
Status check_complete_run(const ResultTexts& texts, const RunResults& results);

// Refuses a summary (.sig .tre .hpf .hap .hin) that ends without its line end: cut short. It
// comes before the files are parsed, whose messages would blame a line that is only cut.
Status check_summaries_not_cut(const ResultTexts& texts);

}  // namespace hapfine::report
