// What no run can write, found by holding the parsed result files against the run log and
// against each other: histogram counts beyond the samples a chain records or at odds with
// their shares, trace lines at iterations the run never writes, locations outside the
// interval searched. Also where a trace lacks lines that the run wrote: a gap, reported
// with the answer rather than refused, since the histograms do not depend on the trace.
#pragma once

#include <string>

#include "base/status.h"
#include "report/result_files.h"
#include "report/run_results.h"

namespace hapfine::report {

// One block per chain of the log, each with the log's number of bars and at most its
// iterations of samples (`settings` may be null: then only the file's own consistency), every
// block with the same number of samples, and every share its count over that number.
Status check_histograms(const HistogramFile& file, const std::string& name, const LoggedSettings* settings);

// The location and age histograms of one run count the same samples in every chain.
Status check_same_samples(const HistogramFile& locations, const std::string& locations_name,
                          const HistogramFile& ages, const std::string& ages_name);

// The file iterations of a run: every multiple of the file-update interval from 0 and the
// run's last iteration, burn-in + iterations - 1.
struct TraceSchedule {
  long long last = -1;
  long long interval = 0;
  bool writes(long long iteration) const;
  // The first file iteration after `iteration`, or last + 1 after the last.
  long long next(long long iteration) const;
  // How many file iterations lie in [from, to), both file iterations.
  long long lines_between(long long from, long long to) const;
};

// Every line of the trace at a file iteration of the log's schedule and every location in
// the interval searched (or at the chain's logged start, which a run that does not update
// the location keeps). Lines the schedule has but the file lacks become `trace.gaps`; a trace
// that only ends early is an interrupted run, not a gap.
Status check_trace(SampleTrace& trace, const std::string& name, const LoggedSettings& settings);

// The founder-lineage tables of `r` against its log, its trace and each other: each unit of
// the data in input order, the same samples in every table (a multiple of the chains, at most
// what the run records, and exactly the chains times the trace's sampling lines when the trace
// is finished), room for every lineage among the chromosomes, pairs of known units that share
// a lineage no more often than either lies outside the main founder's, and the trace's column
// of further lineages counted as the lineage table counts them. `texts` names the files.
Status check_founder_tables(const RunResults& r, const ResultTexts& texts);

}  // namespace hapfine::report
