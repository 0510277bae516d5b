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

// A bars value below 1 means that the number is not known from the log. The result is nullopt when
// there is no chain at all, while a chain without samples keeps its place as an empty estimate.
std::optional<QuantityEstimates> estimates_of(const Loaded<HistogramFile>& file, int bars, double coverage) {
  if (!file.data || file.data->chains.empty()) return std::nullopt;
  const std::vector<HistogramBlock>& blocks = file.data->chains;
  QuantityEstimates q;
  for (const auto& block : blocks) q.chains.push_back(estimate(block));
  // One chain needs no pooling: its own estimate serves as the pooled one, and pooled_histogram
  // stays as constructed.
  if (blocks.size() == 1) {
    q.pooled = q.chains.front();
    return q;
  }
  if (bars < 1) {
    // Without a number from the log, the chain with the most bars sets it, so the common set is no
    // coarser in count than any chain's own.
    for (const auto& block : blocks) bars = std::max(bars, static_cast<int>(block.bars.size()));
  }
  q.pooled_histogram = pool_chains(blocks, bars, coverage);
  q.pooled = estimate(q.pooled_histogram);
  const std::optional<double> mean = pooled_mean(blocks);
  // Replaces the mean taken from the pooled bars, which spreading the chains' bars can shift.
  // Mode, median and region still come from the pooled bars.
  if (q.pooled && mean) q.pooled->mean = *mean;
  // The pooled bars hold fractions of samples whose sum can fall a hair short of the whole:
  // count the pooled samples as the chains' own totals, for locations and ages alike.
  if (q.pooled) {
    double samples = 0;
    // A chain without an estimate adds nothing. Chains of 3000, 3000 and none give 6000.
    for (const auto& e : q.chains) samples += e ? e->samples : 0;
    q.pooled->samples = samples;
  }
  return q;
}

// Empty for one chain, so the sentence doesn't speak of pooling where none took place.
std::string chains_phrase(std::size_t chains) {
  return chains > 1 ? ", pooled over " + std::to_string(chains) + " chains" : "";
}

// The answer's location with every value's place on the genome beside it and the flanking
// markers' ids.
std::string location_sentence_on_genome(const RunSummary& s, const PosteriorEstimate& e) {
  const auto on_genome = [&](double morgans) { return " (" + genome_text(locate(s, morgans), s.genome) + ")"; };
  std::string text = "The mutation most probably lies at " + number_text(e.mode) + " Morgans" + on_genome(e.mode) +
                     ", " + number_text(e.mode * 100) + " cM (posterior mode" +
                     chains_phrase(s.location->chains.size()) + ")";
  // The text is empty when there are no markers to name, and the comma is then left out with it.
  const std::string flanks = flanks_text(e.mode, s.markers, s.genome.ids);
  if (!flanks.empty()) text += ", " + flanks;
  return text + ". Its " + coverage_text(s.coverage) + " highest-density region is " +
         intervals_on_genome_text(e.region, s) + "; median " + number_text(e.median) + on_genome(e.median) + ", mean " +
         number_text(e.mean) + on_genome(e.mean) + ".";
}

// Chooses among three forms: nothing to estimate, a location that never changed, and a full
// estimate with or without genome positions.
std::string location_sentence(const RunSummary& s) {
  if (!s.location || !s.location->pooled) return "The mutation location can't be estimated: no location histogram.";
  const PosteriorEstimate& e = *s.location->pooled;
  // When all samples are equal, a median, mean and region would only repeat the value, so the
  // sentence gives it once and says why.
  if (e.single_value) {
    const std::string genome = has_genome(s) ? "; " + genome_text(locate(s, e.mode), s.genome) : "";
    return "Every sampled mutation location is " + number_text(e.mode) + " Morgans (" + number_text(e.mode * 100) +
           " cM" + genome + "): the run did not update it.";
  }
  // From here on the location varied; without base-pair positions the Morgans stand alone.
  if (has_genome(s)) return location_sentence_on_genome(s, e);
  std::string text = "The mutation most probably lies at " + number_text(e.mode) + " Morgans, " +
                     number_text(e.mode * 100) + " cM (posterior mode" + chains_phrase(s.location->chains.size()) + ")";
  const std::string flanks = flanks_text(e.mode, s.markers);
  if (!flanks.empty()) text += ", " + flanks;
  return text + ". Its " + coverage_text(s.coverage) + " highest-density region is " + intervals_text(e.region) +
         " (median " + number_text(e.median) + ", mean " + number_text(e.mean) + ").";
}

// Takes the same three steps as location_sentence, without markers or genome, which have no
// meaning for an age.
std::string age_sentence(const RunSummary& s) {
  if (!s.age || !s.age->pooled) return "The mutation age can't be estimated: no age histogram.";
  const PosteriorEstimate& e = *s.age->pooled;
  if (e.single_value) return "Every sampled mutation age is " + number_text(e.mode) + ": the run did not update it.";
  return "The mutation arose about " + number_text(e.mode) + " generations ago (posterior mode; median " +
         number_text(e.median) + ", mean " + number_text(e.mean) + "; " + coverage_text(s.coverage) +
         " highest-density region " + intervals_text(e.region) + " generations).";
}

// The same estimates on the genome, on a line of their own under the estimate's.
std::string genome_line(const PosteriorEstimate& e, const RunSummary& s) {
  const auto at = [&](double morgans) { return genome_text(locate(s, morgans), s.genome); };
  return "    on the genome: mode " + at(e.mode) + ", median " + at(e.median) + ", mean " + at(e.mean) + "; " +
         coverage_text(s.coverage) + " region " + genome_intervals_text(e.region, s) + "\n";
}

// `s` is the summary for the location's lines (markers and genome), null for the age's.
std::string estimate_line(const std::string& label, const std::optional<PosteriorEstimate>& e, double coverage,
                          const RunSummary* s) {
  // A chain without samples still gets its line, so that the numbering of the chains has no gap.
  if (!e) return "  " + label + ": no samples\n";
  if (e->single_value) {
    const bool genome = s != nullptr && has_genome(*s);
    return "  " + label + ": every sample is " + number_text(e->mode) +
           (genome ? " (" + genome_text(locate(*s, e->mode), s->genome) + ")" : "") + " (not updated)\n";
  }
  std::string line = "  " + label + ": mode " + number_text(e->mode) + ", median " + number_text(e->median) +
                     ", mean " + number_text(e->mean) + "; " + coverage_text(coverage) + " region " +
                     intervals_text(e->region);
  // An age ends here, as flanking markers and genome positions apply to locations only.
  if (s == nullptr) return line + "\n";
  const bool genome = has_genome(*s);
  // The ids are used only when there is a genome table.
  const std::string flanks =
      genome ? flanks_text(e->mode, s->markers, s->genome.ids) : flanks_text(e->mode, s->markers);
  if (!flanks.empty()) line += "; mode " + flanks;
  // genome_line brings its own line break, so both forms end in exactly one.
  return line + "\n" + (genome ? genome_line(*e, *s) : "");
}

std::string quantity_lines(const std::string& title, const std::optional<QuantityEstimates>& q, double coverage,
                           const RunSummary* s) {
  if (!q) return "";
  std::string text = title + "\n";
  for (std::size_t c = 0; c < q->chains.size(); ++c) {
    text += estimate_line("chain " + std::to_string(c + 1), q->chains[c], coverage, s);
  }
  // With one chain the pooled line would repeat the line above it.
  if (q->chains.size() > 1) text += estimate_line("pooled", q->pooled, coverage, s);
  return text;
}

// Digits in groups of three, as genome browsers show positions.
std::string grouped_digits(long long v) {
  const std::string plain = std::to_string(v < 0 ? -v : v);
  std::string grouped = v < 0 ? "-" : "";
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // A comma goes before a digit when the number of digits from there to the end is a multiple of
    // three. For 1234567 that is at index 1 and 4, giving 1,234,567. The test of i keeps 123456
    // from starting with a comma.
    if (i > 0 && (plain.size() - i) % 3 == 0) grouped += ',';
    grouped += plain[i];
  }
  return grouped;
}

// The marker table writes "." for an unknown chromosome, which must not appear as a name in front
// of a position.
bool names_chromosome(const MarkerGenome& genome) {
  return !genome.chrom.empty() && genome.chrom != ".";
}

std::string beyond_text(const GenomePosition& g) {
  // Marker numbers start at 1, so 0 says that no end marker applies.
  if (g.beyond_marker == 0) return "no base pair";
  return number_text(g.beyond_morgans) + " Morgans beyond marker " + std::to_string(g.beyond_marker);
}

// The markers around a position, each by its number, its id (when given) and its map position.
std::string flanks_wording(double position, const std::vector<double>& markers, const std::vector<std::string>* ids) {
  // Each side is a marker number counted from 1, or 0 when no marker lies on that side. Hence the
  // zero tests below, and the subtraction of 1 on indexing.
  const Flanks f = flanking_markers(markers, position, MarkerAtPosition::kBothSides);
  const auto marker = [&](int number) {
    // The caller guarantees an id for each marker when ids is not null.
    const std::string id = ids != nullptr ? (*ids)[number - 1] + ", " : "";
    return "marker " + std::to_string(number) + " (" + id + number_text(markers[number - 1]) + ")";
  };
  // The same marker on both sides means that the position lies on it.
  if (f.left != 0 && f.left == f.right) return "at " + marker(f.left);
  if (f.left != 0 && f.right != 0) return "between " + marker(f.left) + " and " + marker(f.right);
  if (f.right != 0) return "left of " + marker(f.right);
  if (f.left != 0) return "right of " + marker(f.left);
  // Neither side has a marker; callers leave out the phrase and its comma.
  return "";
}

// Collects the reasons in a fixed order, each worded to be read under the heading "Left out:".
std::vector<std::string> left_out_notes(const RunResults& r) {
  std::vector<std::string> notes;
  for (const std::string* note : {&r.log.note, &r.samples.note, &r.locations.note, &r.ages.note, &r.population.note,
                                  &r.final_haplotypes.note, &r.individuals.note, &r.founder_units.note,
                                  &r.lineage_counts.note, &r.pair_counts.note, &r.run_record.note}) {
    if (!note->empty()) notes.push_back(*note);
  }
  if (!r.marker_table_note.empty()) notes.push_back(r.marker_table_note);
  // This trace was read and has no note of its own, so the dropped line has to be reported
  // separately.
  if (r.samples.data && r.samples.data->dropped_unfinished_line) {
    notes.push_back("the unfinished last line of " + r.input_name + ".dat (an interrupted run).");
  }
  return notes;
}

}  // namespace

std::string number_text(double v) {
  return format_general(v, 4);
}

// Turns a fraction into a percentage: 0.95 gives 95%.
std::string coverage_text(double coverage) {
  return format_general(coverage * 100, 4) + "%";
}

std::string intervals_text(const std::vector<Interval>& intervals) {
  if (intervals.empty()) return "none";
  std::string text;
  for (std::size_t i = 0; i < intervals.size(); ++i) {
    // The last interval is joined with "and", the others with commas: two read "A and B", three
    // "A, B and C".
    if (i > 0) text += i + 1 == intervals.size() ? " and " : ", ";
    text += "[" + number_text(intervals[i].low) + ", " + number_text(intervals[i].high) + "]";
  }
  return text;
}

std::string flanks_text(double position, const std::vector<double>& markers) {
  return flanks_wording(position, markers, nullptr);
}

std::string flanks_text(double position, const std::vector<double>& markers, const std::vector<std::string>& ids) {
  // An id list of another length is dropped as a whole, since indexing it by marker number could
  // run past its end or name the wrong marker.
  return flanks_wording(position, markers, ids.size() == markers.size() ? &ids : nullptr);
}

bool has_genome(const RunSummary& s) {
  // Positions and markers are used side by side, so their numbers must agree. The first test is
  // needed because two empty lists agree as well.
  return !s.genome.bp.empty() && s.genome.bp.size() == s.markers.size();
}

GenomePosition locate(const RunSummary& s, double morgans, SharedMapPosition shared) {
  return genome_position(s.markers, s.genome.bp, morgans, shared);
}

// An unknown position, such as one beyond the end markers, is described by its distance instead of
// a base pair. A known one reads NAME:12,345 with a chromosome name and 12,345 bp without.
std::string genome_text(const GenomePosition& g, const MarkerGenome& genome) {
  if (!g.known) return beyond_text(g);
  return names_chromosome(genome) ? genome.chrom + ":" + grouped_digits(g.bp) : grouped_digits(g.bp) + " bp";
}

std::string genome_interval_text(const Interval& piece, const RunSummary& s) {
  // Several markers may share one map position. The low end asks for the first of them and the
  // high end for the last, so that the interval takes in the whole stretch.
  const GenomePosition low = locate(s, piece.low, SharedMapPosition::kFirst);
  const GenomePosition high = locate(s, piece.high, SharedMapPosition::kLast);
  // A range of base pairs needs both ends. When one is unknown, each end is worded by itself, and
  // the known one still shows its position.
  if (!low.known || !high.known) {
    return "from " + genome_text(low, s.genome) + " to " + genome_text(high, s.genome);
  }
  const std::string span = grouped_digits(low.bp) + "-" + grouped_digits(high.bp);
  return names_chromosome(s.genome) ? s.genome.chrom + ":" + span : span + " bp";
}

std::string genome_intervals_text(const std::vector<Interval>& intervals, const RunSummary& s) {
  if (intervals.empty()) return "none";
  std::string text;
  for (std::size_t i = 0; i < intervals.size(); ++i) {
    if (i > 0) text += i + 1 == intervals.size() ? " and " : ", ";
    text += genome_interval_text(intervals[i], s);
  }
  return text;
}

std::string intervals_on_genome_text(const std::vector<Interval>& intervals, const RunSummary& s) {
  // Can be called with or without a genome; the Morgans alone are given when there are no base
  // pairs.
  if (!has_genome(s)) return intervals_text(intervals);
  if (intervals.empty()) return "none";
  std::string text;
  for (std::size_t i = 0; i < intervals.size(); ++i) {
    if (i > 0) text += i + 1 == intervals.size() ? " and " : ", ";
    text += "[" + number_text(intervals[i].low) + ", " + number_text(intervals[i].high) + "] (" +
            genome_interval_text(intervals[i], s) + ")";
  }
  return text;
}

std::string seed_text(long long seed) {
  // The log shows a seed drawn from the clock as 0.
  return seed == 0 ? "from the clock" : std::to_string(seed);
}

// The log's seed wins when it is not 0. Otherwise the run file is asked, as it holds the number
// drawn: a log with 0 and a run file with 81234 give 81234. Without either the result is nullopt.
std::optional<long long> used_seed(const RunResults& r) {
  const long long logged = r.log.data ? r.log.data->settings.seed : 0;
  if (logged != 0) return logged;
  if (r.run_record.data) return run_integer(*r.run_record.data, "seed");
  return std::nullopt;
}

std::string part_seed_text(const RunPart& part) {
  // Shows the number that was drawn, so the run can be repeated, and still tells that nobody chose
  // it.
  if (part.seed == 0 && part.used_seed) return std::to_string(*part.used_seed) + " (from the clock)";
  return seed_text(part.seed);
}

std::string chain_range_text(const RunPart& part) {
  // The last chain is included: 3 chains from chain 4 end at 4 + 3 - 1 = 6.
  const int last = part.first_chain + part.chains - 1;
  if (part.chains <= 1) return "chain " + std::to_string(part.first_chain);
  return "chains " + std::to_string(part.first_chain) + " to " + std::to_string(last);
}

Convergence read_convergence(const RunResults& results) {
  Convergence c;
  // Leaves c at its defaults when there is no iteration to judge; back() below needs at least one.
  if (!results.samples.data || results.samples.data->iterations.empty()) return c;
  const SampleTrace& trace = *results.samples.data;
  c.iteration = trace.iterations.back();
  // The trace has no psrf values when the run had one chain, so that is settled before the last
  // value is read.
  if (trace.psrf.empty()) {
    c.verdict = Verdict::kOneChain;
    return c;
  }
  c.psrf = trace.psrf.back();
  // Must come before the other tests. NaN is neither equal to 0 nor below the threshold, so it
  // would end up as kDisagree. A value exactly on the threshold does count as kDisagree, which
  // matches the "or above" of convergence_text.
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
  // Reached only if the verdict is none of the values listed above.
  return "";
}

std::string sampler_text(const std::string& mode) {
  return "Sampler: " + mode + (mode == "explore" ? " (--explore)" : "");
}

RunSummary summarise_run(const RunResults& results) {
  RunSummary s;
  // Stays 0 without a log, which makes estimates_of take the number of bars from the chains.
  int bars = 0;
  if (results.log.data) {
    const LoggedSettings& settings = results.log.data->settings;
    // An alpha of 0.05 gives regions that cover 0.95 of the samples. Without a log, coverage and
    // markers keep the defaults of RunSummary.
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
  // The positions are taken over only when they match the log's markers one to one; otherwise the
  // genome stays empty, has_genome is false and all texts fall back to Morgans.
  if (!results.marker_bp.empty() && results.marker_bp.size() == s.markers.size()) {
    s.genome = {results.marker_chrom, results.marker_bp, results.marker_ids, results.marker_table};
  }
  return s;
}

// Names the marker table as the source, so it is to be called only when has_genome holds, as
// summary_text does.
std::string genome_units_text(const RunSummary& s) {
  return "Genome positions" + (names_chromosome(s.genome) ? " (" + s.genome.chrom + ")" : std::string()) +
         " are interpolated linearly in the map between the neighbouring markers of " + s.genome.table +
         "; beyond the end markers only the distance from the end marker is given.";
}

// Puts the verdict first, so that the estimates are read in its light, and the advice last. Each
// sentence gets a line of its own.
std::string answer_sentences(const RunSummary& s) {
  std::string text = verdict_headline(s.diagnostics) + "\n";
  text += location_sentence(s) + "\n" + age_sentence(s) + "\n";
  if (s.founders) text += founders_sentence(*s.founders) + "\n";
  text += sampler_text(s.sampler_mode) + "\n";
  for (const auto& advice : s.diagnostics.advice) text += advice + "\n";
  return text;
}

std::string psrf_line(const RunSummary& s) {
  // An empty list of runs means a single run, whose own statistic is shown. Combined runs each
  // computed theirs over their own chains, so the values are listed by run and not merged into
  // one.
  if (s.runs.empty()) {
    // Without a trace there is no iteration to name, and the whole line is dropped.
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

// Builds the text from the other functions here and computes no estimates. results supplies the
// names, the run file and the notes; s supplies every figure.
std::string summary_text(const RunResults& results, const RunSummary& s, const std::string& report_path) {
  std::string text = "hapfine report of " + results.input_name;
  if (!s.runs.empty()) text += " (" + std::to_string(s.runs.size()) + " runs combined)";
  text += ", written to " + report_path + "\n";
  // A run file that is missing or couldn't be read adds nothing here; if it has a note, that
  // appears under "Left out:".
  if (results.run_record.data) {
    for (const std::string& line : run_record_lines(*results.run_record.data)) text += line + "\n";
  }
  text += "Locations are in Morgans, the map units of the input file; ages in generations.\n";
  if (has_genome(s)) text += genome_units_text(s) + "\n";
  text += "\n";
  // Tells which chain numbers belong to which input file, since the estimates below name chains by
  // number only.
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
  // Passing the summary adds markers and genome to the location's lines; the null pointer on the
  // next call keeps them out of the age's.
  text += quantity_lines("Mutation location (Morgans)", s.location, s.coverage, &s);
  text += quantity_lines("Mutation age (generations)", s.age, s.coverage, nullptr);
  if (s.founders) text += founders_text(*s.founders, lineages_rhat_text(s.diagnostics));
  const std::vector<std::string> notes = left_out_notes(results);
  // The heading appears only when something was left out.
  if (!notes.empty()) {
    text += "Left out:\n";
    for (const auto& note : notes) text += "  " + note + "\n";
  }
  return text;
}

}  // namespace hapfine::report
