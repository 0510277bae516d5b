// Summarising a run: estimates per chain and pooled, the convergence verdict, and the words
// that state them. Pooled estimates come from the chains' bars spread onto one common set of
// bars (see pool_chains), except the mean, which is exact from the chains' own bars.
#include "report/run_summary.h"

#include <algorithm>
#include <cmath>

#include "base/flanking_markers.h"
#include "base/text_output.h"

namespace hapfine::report {

namespace {

std::optional<QuantityEstimates> estimates_of(const Loaded<HistogramFile>& file, int bars, double coverage) {
  if (!file.data || file.data->chains.empty()) return std::nullopt;
  const std::vector<HistogramBlock>& blocks = file.data->chains;
  QuantityEstimates q;
  for (const auto& block : blocks) q.chains.push_back(estimate(block));
  if (blocks.size() == 1) {
    q.pooled = q.chains.front();
    return q;
  }
  if (bars < 1) {
    for (const auto& block : blocks) bars = std::max(bars, static_cast<int>(block.bars.size()));
  }
  q.pooled_histogram = pool_chains(blocks, bars, coverage);
  q.pooled = estimate(q.pooled_histogram);
  const std::optional<double> mean = pooled_mean(blocks);
  if (q.pooled && mean) q.pooled->mean = *mean;
  // The pooled bars hold fractions of samples whose sum can fall a hair short of the whole:
  // count the pooled samples as the chains' own totals, for locations and ages alike.
  if (q.pooled) {
    double samples = 0;
    for (const auto& e : q.chains) samples += e ? e->samples : 0;
    q.pooled->samples = samples;
  }
  return q;
}

std::string chains_phrase(std::size_t chains) {
  return chains > 1 ? ", pooled over " + std::to_string(chains) + " chains" : "";
}

std::string location_sentence(const RunSummary& s) {
  if (!s.location || !s.location->pooled) return "The mutation location can't be estimated: no location histogram.";
  const PosteriorEstimate& e = *s.location->pooled;
  if (e.single_value) {
    return "Every sampled mutation location is " + number_text(e.mode) + " Morgans (" + number_text(e.mode * 100) + " cM): the run did not update it.";
  }
  std::string text = "The mutation most probably lies at " + number_text(e.mode) + " Morgans, " +
                     number_text(e.mode * 100) + " cM (posterior mode" + chains_phrase(s.location->chains.size()) + ")";
  const std::string flanks = flanks_text(e.mode, s.markers);
  if (!flanks.empty()) text += ", " + flanks;
  return text + ". Its " + coverage_text(s.coverage) + " highest-density region is " + intervals_text(e.region) +
         " (median " + number_text(e.median) + ", mean " + number_text(e.mean) + ").";
}

std::string age_sentence(const RunSummary& s) {
  if (!s.age || !s.age->pooled) return "The mutation age can't be estimated: no age histogram.";
  const PosteriorEstimate& e = *s.age->pooled;
  if (e.single_value) return "Every sampled mutation age is " + number_text(e.mode) + ": the run did not update it.";
  return "The mutation arose about " + number_text(e.mode) + " generations ago (posterior mode; median " +
         number_text(e.median) + ", mean " + number_text(e.mean) + "; " + coverage_text(s.coverage) +
         " highest-density region " + intervals_text(e.region) + " generations).";
}

std::string estimate_line(const std::string& label, const std::optional<PosteriorEstimate>& e, double coverage,
                          const std::vector<double>* markers) {
  if (!e) return "  " + label + ": no samples\n";
  if (e->single_value) return "  " + label + ": every sample is " + number_text(e->mode) + " (not updated)\n";
  std::string line = "  " + label + ": mode " + number_text(e->mode) + ", median " + number_text(e->median) +
                     ", mean " + number_text(e->mean) + "; " + coverage_text(coverage) + " region " +
                     intervals_text(e->region);
  if (markers != nullptr) {
    const std::string flanks = flanks_text(e->mode, *markers);
    if (!flanks.empty()) line += "; mode " + flanks;
  }
  return line + "\n";
}

std::string quantity_lines(const std::string& title, const std::optional<QuantityEstimates>& q, double coverage,
                           const std::vector<double>* markers) {
  if (!q) return "";
  std::string text = title + "\n";
  for (std::size_t c = 0; c < q->chains.size(); ++c) {
    text += estimate_line("chain " + std::to_string(c + 1), q->chains[c], coverage, markers);
  }
  if (q->chains.size() > 1) text += estimate_line("pooled", q->pooled, coverage, markers);
  return text;
}

std::vector<std::string> left_out_notes(const RunResults& r) {
  std::vector<std::string> notes;
  for (const std::string* note : {&r.log.note, &r.samples.note, &r.locations.note, &r.ages.note, &r.population.note,
                                  &r.final_haplotypes.note, &r.individuals.note, &r.founder_units.note,
                                  &r.lineage_counts.note, &r.pair_counts.note, &r.run_record.note}) {
    if (!note->empty()) notes.push_back(*note);
  }
  if (r.samples.data && r.samples.data->dropped_unfinished_line) {
    notes.push_back("the unfinished last line of " + r.input_name + ".dat (an interrupted run).");
  }
  return notes;
}

}  // namespace

std::string number_text(double v) {
  return format_general(v, 4);
}

std::string coverage_text(double coverage) {
  return format_general(coverage * 100, 4) + "%";
}

std::string intervals_text(const std::vector<Interval>& intervals) {
  if (intervals.empty()) return "none";
  std::string text;
  for (std::size_t i = 0; i < intervals.size(); ++i) {
    if (i > 0) text += i + 1 == intervals.size() ? " and " : ", ";
    text += "[" + number_text(intervals[i].low) + ", " + number_text(intervals[i].high) + "]";
  }
  return text;
}

std::string flanks_text(double position, const std::vector<double>& markers) {
  const Flanks f = flanking_markers(markers, position, MarkerAtPosition::kBothSides);
  const auto marker = [&](int number) {
    return "marker " + std::to_string(number) + " (" + number_text(markers[number - 1]) + ")";
  };
  if (f.left != 0 && f.left == f.right) return "at " + marker(f.left);
  if (f.left != 0 && f.right != 0) return "between " + marker(f.left) + " and " + marker(f.right);
  if (f.right != 0) return "left of " + marker(f.right);
  if (f.left != 0) return "right of " + marker(f.left);
  return "";
}

std::string seed_text(long long seed) {
  return seed == 0 ? "from the clock" : std::to_string(seed);
}

std::optional<long long> used_seed(const RunResults& r) {
  const long long logged = r.log.data ? r.log.data->settings.seed : 0;
  if (logged != 0) return logged;
  if (r.run_record.data) return run_integer(*r.run_record.data, "seed");
  return std::nullopt;
}

std::string part_seed_text(const RunPart& part) {
  if (part.seed == 0 && part.used_seed) return std::to_string(*part.used_seed) + " (from the clock)";
  return seed_text(part.seed);
}

std::string chain_range_text(const RunPart& part) {
  const int last = part.first_chain + part.chains - 1;
  if (part.chains <= 1) return "chain " + std::to_string(part.first_chain);
  return "chains " + std::to_string(part.first_chain) + " to " + std::to_string(last);
}

Convergence read_convergence(const RunResults& results) {
  Convergence c;
  if (!results.samples.data || results.samples.data->iterations.empty()) return c;
  const SampleTrace& trace = *results.samples.data;
  c.iteration = trace.iterations.back();
  if (trace.psrf.empty()) {
    c.verdict = Verdict::kOneChain;
    return c;
  }
  c.psrf = trace.psrf.back();
  if (std::isnan(c.psrf))
    c.verdict = Verdict::kUndefined;
  else if (c.psrf == 0)
    c.verdict = Verdict::kNotComputed;
  else
    c.verdict = c.psrf < kConvergenceThreshold ? Verdict::kAgree : Verdict::kDisagree;
  return c;
}

std::string convergence_text(const Convergence& c) {
  const std::string threshold = number_text(kConvergenceThreshold);
  // All the digits of the file, so that a value just below the threshold never reads as 1.1.
  const std::string psrf = format_general(c.psrf, 6);
  switch (c.verdict) {
    case Verdict::kNoTrace:
      return "not available: no sample trace";
    case Verdict::kOneChain:
      return "none: one chain (the statistic compares several chains)";
    case Verdict::kNotComputed:
      return "0: not computed yet (the run stopped before its first computation)";
    case Verdict::kUndefined:
      return "nan: undefined (the mutation location did not vary within the chains)";
    // The verdict weighs the location, the age and the log posterior; the psrf is only one
    // statistic of the location, so it states no verdict of its own.
    case Verdict::kAgree:
      return psrf + " (below " + threshold + ")";
    case Verdict::kDisagree:
      return psrf + " (" + threshold + " or above)";
  }
  return "";
}

std::string sampler_text(const std::string& mode) {
  return "Sampler: " + mode + (mode == "explore" ? " (--explore)" : "");
}

RunSummary summarise_run(const RunResults& results) {
  RunSummary s;
  int bars = 0;
  if (results.log.data) {
    const LoggedSettings& settings = results.log.data->settings;
    s.coverage = 1 - settings.alpha;
    s.markers = settings.markers;
    bars = settings.histogram_bars;
    s.sampler_mode = settings.sampler_mode;
  }
  s.location = estimates_of(results.locations, bars, s.coverage);
  s.age = estimates_of(results.ages, bars, s.coverage);
  s.convergence = read_convergence(results);
  s.diagnostics = diagnose_run(results);
  s.founders = summarise_founders(results);
  return s;
}

std::string answer_sentences(const RunSummary& s) {
  std::string text = verdict_headline(s.diagnostics) + "\n";
  text += location_sentence(s) + "\n" + age_sentence(s) + "\n";
  if (s.founders) text += founders_sentence(*s.founders) + "\n";
  text += sampler_text(s.sampler_mode) + "\n";
  for (const auto& advice : s.diagnostics.advice) text += advice + "\n";
  return text;
}

std::string psrf_line(const RunSummary& s) {
  if (s.runs.empty()) {
    if (s.convergence.verdict == Verdict::kNoTrace) return "";
    return "  psrf, the program's statistic of the mutation location (at iteration " +
           std::to_string(s.convergence.iteration) + "): " + convergence_text(s.convergence) + "\n";
  }
  std::string text = "  psrf, the program's statistic of the mutation location, of each run over its own chains: ";
  for (std::size_t i = 0; i < s.runs.size(); ++i) {
    if (i > 0) text += "; ";
    text += s.runs[i].input_name + " " + convergence_text(s.runs[i].convergence);
  }
  return text + "\n";
}

std::string summary_text(const RunResults& results, const RunSummary& s, const std::string& report_path) {
  std::string text = "hapfine report of " + results.input_name;
  if (!s.runs.empty()) text += " (" + std::to_string(s.runs.size()) + " runs combined)";
  text += ", written to " + report_path + "\n";
  if (results.run_record.data) {
    for (const std::string& line : run_record_lines(*results.run_record.data)) text += line + "\n";
  }
  text += "Locations are in Morgans, the map units of the input file; ages in generations.\n\n";
  if (!s.runs.empty()) {
    text += "Runs combined, their chains numbered in this order:\n";
    for (const auto& run : s.runs) {
      text += "  " + chain_range_text(run) + ": " + run.input_name + ", seed " + part_seed_text(run) +
              (run.version.empty() ? "" : ", hapfine " + run.version) + "\n";
    }
    text += "\n";
  }
  text += answer_sentences(s) + "\n";
  text += diagnostics_text(s.diagnostics) + psrf_line(s) + "\n";
  text += quantity_lines("Mutation location (Morgans)", s.location, s.coverage, &s.markers);
  text += quantity_lines("Mutation age (generations)", s.age, s.coverage, nullptr);
  if (s.founders) text += founders_text(*s.founders, lineages_rhat_text(s.diagnostics));
  const std::vector<std::string> notes = left_out_notes(results);
  if (!notes.empty()) {
    text += "Left out:\n";
    for (const auto& note : notes) text += "  " + note + "\n";
  }
  return text;
}

}  // namespace hapfine::report
