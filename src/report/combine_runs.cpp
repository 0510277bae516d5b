// Combining runs: the logs compared entry by entry (everything the data and the sampler's
// settings are made of), the seeds compared pairwise, then the chains put one after another.
#include "report/combine_runs.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <utility>

#include "report/text_fields.h"

namespace hapfine::report {

namespace {

// Decides whether finished runs may be treated as one long run, and then builds that run.
// check_combinable is the gate: it checks each run by itself, then settings, seeds, founder units
// and trace iterations across runs, and returns an error that names the offending runs.
// combine_runs follows only after the gate has passed, because it and pool_founder_tables
// dereference the optional data and index the tables without checking again. Both combine_runs and
// run_parts go through the runs in the order given, so the chain numbers of one fit the chains of
// the other.
constexpr std::string_view kSeedCaption = "Fixed random seed?";
constexpr std::string_view kChainsCaption = "Number of chains";
// The value line under this caption is compared by field position: field 0 is the screen interval,
// 1 the file interval, 2 to 4 what is stored. compare_entries depends on that order.
constexpr std::string_view kUpdatesCaption =
    "Screen, file updates, store acceptance props, store pop.haplotypes, ind. haplotypes?";
// Fields 1 and 2 of this entry's first value line are the flags for mutation age and mutation
// location; check_fixed_values reads "0" there as not iterated.
constexpr std::string_view kIterateCaption =
    "Iterate ancestral haplotypes, mutation age, mutation location, allele freq?";

// What the message calls an entry; entries not listed are named by their caption.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kEntryNames = {{
    {"Using genotypes?", "kinds of data (haplotypes or genotypes)"},
    {"Genetic model", "genetic models"},
    {"Read old?", "starting genealogies (read old or not)"},
    {"#Chrom", "numbers of chromosomes"},
    {"#Loci", "numbers of loci"},
    {"Frequencies", "allele frequencies"},
    {"Map distances", "marker maps"},
    {"Low and high mutation boundaries", "search intervals (mutation boundaries)"},
    {"Burn-in iterations", "burn-in iterations"},
    {"\"Real\" iterations", "iterations"},
    {"Histogram bars", "numbers of histogram bars"},
    {"Alpha level for histogram", "alpha levels"},
    {"Haplotype frequencies", "disease data"},
    {"Genotype frequencies", "disease data"},
    {"Seg. weights", "sequence data"},
    {"Mutation age boundaries", "mutation age boundaries"},
}};

// The caption must match a table entry exactly, and the first match wins. An unlisted caption such
// as Foo comes back in quotes, as "Foo" entries, so a new log entry still gives a readable message
// without a change to the table.
std::string entry_name(const std::string& caption) {
  for (const auto& [entry, name] : kEntryNames) {
    if (caption == entry) return std::string(name);
  }
  return "\"" + caption + "\" entries";
}

// The pointers lead into log.entries, so the log must outlive the result and its entries must not
// change meanwhile. File order is kept, which lets check_same_settings pair two logs by position.
std::vector<const LogEntry*> compared_entries(const RunLog& log) {
  std::vector<const LogEntry*> entries;
  for (const auto& entry : log.entries) {
    if (!varies_between_runs(entry.caption)) entries.push_back(&entry);
  }
  return entries;
}

// The fields of a value line that count for the comparison. Of the update settings the
// screen-update interval only changes what is printed while the run goes; the file-update
// interval and what is stored are compared on their own.
std::vector<std::string_view> compared_fields(const LogEntry& entry, std::size_t line, std::size_t first,
                                              std::size_t count) {
  // A line that is missing and a line with too few fields both give an empty list, so two such
  // lines compare equal here; first_difference therefore tests the number of lines itself.
  if (line >= entry.values.size()) return {};
  const std::vector<std::string_view> fields = split_fields(entry.values[line]);
  if (first >= fields.size()) return {};
  // A count of size_t(-1) means "to the end of the line" and goes with first = 0 only: with a
  // larger first the sum would wrap round to a small number and cut the range wrongly.
  return {fields.begin() + static_cast<std::ptrdiff_t>(first),
          fields.begin() + static_cast<std::ptrdiff_t>(std::min(fields.size(), first + count))};
}

// One run's half of an error message. The run name is held by reference, so a Side must not
// outlive the string it was built from.
struct Side {
  const std::string& run;
  const LogEntry* entry;  // nullptr past the end of the log
  int end_line;           // the log's last line, for an entry that is missing
};

std::string line_text(const Side& s, std::size_t value) {
  const std::string log = s.run + ".log";
  // The founder-lineage entry holds the value of its own line.
  const int first = s.entry->caption == kFounderLineagesCaption ? s.entry->line : s.entry->line + 1;
  const int line = first + static_cast<int>(value);
  // One log may have fewer value lines than the other, so the index of the first difference can
  // lie past the end of this entry.
  if (value >= s.entry->values.size()) return log + " line " + std::to_string(line) + ": no value";
  std::string_view text = s.entry->values[value];
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return log + " line " + std::to_string(line) + ": \"" + std::string(text) + "\"";
}

// Unlike line_text this accepts a null entry, which stands for a log that ran out of entries
// before the other one did.
std::string caption_text(const Side& s) {
  const std::string log = s.run + ".log";
  if (s.entry == nullptr) return log + " ends at line " + std::to_string(s.end_line);
  return log + " line " + std::to_string(s.entry->line) + ": \"" + s.entry->caption + "\"";
}

Status differ(const Side& a, const Side& b, const std::string& what, std::size_t value) {
  return Status::error(kExitFailure, a.run + " and " + b.run + " can't be combined: their " + what + " differ (" +
                                         line_text(a, value) + "; " + line_text(b, value) + ")");
}

// The first value line where two entries with the same caption differ, or -1.
long long first_difference(const LogEntry& a, const LogEntry& b, std::size_t first, std::size_t count) {
  // Going to the longer of the two makes a surplus line in either entry count as a difference.
  // Fields are compared as text, so 0.5 and 0.50 differ.
  const std::size_t lines = std::max(a.values.size(), b.values.size());
  for (std::size_t v = 0; v < lines; ++v) {
    if (v >= a.values.size() || v >= b.values.size() ||
        compared_fields(a, v, first, count) != compared_fields(b, v, first, count)) {
      return static_cast<long long>(v);
    }
  }
  return -1;
}

// Both entries must be non-null and carry the same caption, which check_same_settings has tested
// before the call.
Status compare_entries(const Side& a, const Side& b) {
  if (a.entry->caption == kUpdatesCaption) {
    // Field 0 is left out on purpose. Value lines "100 10 1 1 0" and "500 10 1 1 0" agree, whereas
    // "100 20 1 1 0" differs from both in field 1 and is reported under the file-update intervals.
    const struct {
      std::size_t first, count;
      const char* what;
    } parts[] = {{1, 1, "file-update intervals"},
                 {2, 3, "settings of what is stored (acceptance proportions, haplotypes)"}};
    for (const auto& part : parts) {
      const long long v = first_difference(*a.entry, *b.entry, part.first, part.count);
      if (v >= 0) return differ(a, b, part.what, static_cast<std::size_t>(v));
    }
    return Status::ok();
  }
  // Every other entry is compared over all the fields of all its value lines.
  const long long v = first_difference(*a.entry, *b.entry, 0, static_cast<std::size_t>(-1));
  if (v >= 0) return differ(a, b, entry_name(a.entry->caption), static_cast<std::size_t>(v));
  return Status::ok();
}

// A starting value that the run never updates is a setting: its distinct values must agree
// (a run of more chains repeats them).
Status check_fixed_values(const std::string& name_a, const RunLog& a, const std::string& name_b, const RunLog& b) {
  // Only the first log's flags are read. That is enough because this entry is not among those that
  // vary between runs, so check_same_settings has already found it equal in both logs.
  const LogEntry* iterate = find_entry(a, kIterateCaption);
  if (iterate == nullptr || iterate->values.empty()) return Status::ok();
  const std::vector<std::string_view> flags = split_fields(iterate->values.front());
  // Both captions are listed in varies_between_runs, so the general comparison passes over them; a
  // value that stays fixed for the whole run is compared only here.
  const struct {
    std::size_t flag;
    std::string_view caption;
    const char* what;
  } fixed[] = {{1, "Mutation age", "mutation ages (fixed: not iterated)"},
               {2, "Starting value(s) for mutation", "mutation locations (fixed: not iterated)"}};
  for (const auto& f : fixed) {
    if (f.flag >= flags.size() || flags[f.flag] != "0") continue;
    const LogEntry* ea = find_entry(a, f.caption);
    const LogEntry* eb = find_entry(b, f.caption);
    if (ea == nullptr || eb == nullptr) continue;
    // Sorting and dropping repeats takes the number of chains out of the comparison: "1.5 1.5"
    // from two chains and "1.5 1.5 1.5" from three both become the single value 1.5. The sort is
    // by text, which suffices since both sides are ordered the same way.
    const auto distinct = [&](const LogEntry* e) {
      std::vector<std::string_view> values = compared_fields(*e, 0, 0, static_cast<std::size_t>(-1));
      std::sort(values.begin(), values.end());
      values.erase(std::unique(values.begin(), values.end()), values.end());
      return values;
    };
    if (distinct(ea) != distinct(eb)) {
      // The end line of 0 is never printed, as both entries exist and differ uses line_text only.
      return differ(Side{name_a, ea, 0}, Side{name_b, eb, 0}, f.what, 0);
    }
  }
  return Status::ok();
}

int last_line(const RunLog& log) {
  if (log.entries.empty()) return 1;
  const LogEntry& last = log.entries.back();
  return last.line + static_cast<int>(last.values.size());
}

Status not_combinable(const RunResults& run, const std::string& why) {
  return Status::error(kExitFailure, run.input_name + " can't be combined: " + why);
}

template <typename T>
void append(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

// Has two effects: a caption listed here is not compared between runs, and combine_runs leaves its
// entry out of the combined log, apart from the chain count, which is written anew. A new
// per-chain or per-run log entry belongs here, or runs that differ in it alone are refused.
bool varies_between_runs(const std::string& caption) {
  return caption == kSeedCaption || caption == kChainsCaption || caption == "Starting value(s) for mutation" ||
         caption == "Mutation age" || caption == "Rootstate" || caption == "Adapted steps for tree, age and recdist" ||
         caption == "Location jumps accepted (per chain)" || caption == "Regraft moves accepted (per chain)" ||
         caption == "Founder lineage flips accepted (per chain)" ||
         caption == "Allele error rates of the companions (per chain)" ||
         caption == "Companion exchanges accepted (per chain)";
}

Status check_same_settings(const std::string& name_a, const RunLog& a, const std::string& name_b, const RunLog& b) {
  // A default run's log has no "Sampler mode" entry, so say plainly which sampler each run used.
  if (a.settings.sampler_mode != b.settings.sampler_mode) {
    return Status::error(kExitFailure, name_a + " and " + name_b + " can't be combined: their samplers differ (" +
                                           name_a + " ran " + a.settings.sampler_mode + ", " + name_b + " " +
                                           b.settings.sampler_mode + ")");
  }
  const std::vector<const LogEntry*> ea = compared_entries(a);
  const std::vector<const LogEntry*> eb = compared_entries(b);
  const std::size_t entries = std::max(ea.size(), eb.size());
  // The entries are paired by position, so an extra entry in one log shows up where the order
  // first departs, and the message quotes both captions at that point.
  for (std::size_t i = 0; i < entries; ++i) {
    const Side sa{name_a, i < ea.size() ? ea[i] : nullptr, last_line(a)};
    const Side sb{name_b, i < eb.size() ? eb[i] : nullptr, last_line(b)};
    // The null tests must come first, since the caption is read through the pointers and
    // compare_entries relies on both being set.
    if (sa.entry == nullptr || sb.entry == nullptr || sa.entry->caption != sb.entry->caption) {
      return Status::error(kExitFailure, name_a + " and " + name_b + " can't be combined: their logs differ (" +
                                             caption_text(sa) + "; " + caption_text(sb) + ")");
    }
    HAPFINE_TRY(compare_entries(sa, sb));
  }
  // Comes last because it relies on the two logs having equal iteration flags.
  return check_fixed_values(name_a, a, name_b, b);
}

Status check_different_seeds(const RunResults& a, const RunResults& b) {
  const std::optional<long long> seed = used_seed(a);
  // A run whose seed is unknown passes, since equality can't be shown: an empty optional on either
  // side ends the check without an error.
  if (!seed || seed != used_seed(b)) return Status::ok();
  // A logged seed of 0 means that the seed was not fixed, so the wording "fixed seed" needs a
  // nonzero one in both logs.
  const bool both_fixed = a.log.data && a.log.data->settings.seed != 0 && b.log.data && b.log.data->settings.seed != 0;
  const std::string which = both_fixed ? "the fixed seed " + std::to_string(*seed)
                                       : "the seed " + std::to_string(*seed) + " (from the clock, as a run file records)";
  return Status::error(kExitFailure, a.input_name + " and " + b.input_name + " can't be combined: both ran with " +
                                         which + ", so their chains repeat the same draws; give each run a seed of its own");
}

// Establishes what the later steps take for granted: after an ok the log, trace, locations and
// ages are all present. The order matters within the function too, as the trace checks need the
// settings from the log.
Status check_finished(const RunResults& run) {
  if (!run.log.data) return not_combinable(run, run.log.note);
  const LoggedSettings& settings = run.log.data->settings;
  if (settings.simulated) {
    return not_combinable(run,
                          "its data were simulated from its own seed, so runs with different seeds analyse "
                          "different data.");
  }
  if (!run.samples.data) return not_combinable(run, run.samples.note);
  const SampleTrace& trace = *run.samples.data;
  // Iterations are numbered from 0 and include the burn-in: 1000 burn-in and 5000 further
  // iterations end at 5999. An empty trace gets -1, which the message turns into "before its first
  // line".
  const long long expected_last = settings.burn_in + settings.iterations - 1;
  const long long last = trace.iterations.empty() ? -1 : trace.iterations.back();
  if (trace.dropped_unfinished_line || trace.unterminated_last_line || last < expected_last) {
    return not_combinable(
        run, "it did not finish (" + run.input_name + ".dat ends " +
                 (last < 0 ? std::string("before its first line") : "at iteration " + std::to_string(last)) + " of " +
                 std::to_string(expected_last) + "); combine finished runs only.");
  }
  if (!trace.gaps.empty()) {
    return not_combinable(run, run.input_name + ".dat has a gap: the lines of " + gaps_text(trace.gaps) +
                                   " are missing; combine complete runs only.");
  }
  if (!run.locations.data) return not_combinable(run, run.locations.note);
  if (!run.ages.data) return not_combinable(run, run.ages.note);
  if (settings.founders) {
    // An empty note is taken to mean that the table was read. Without founders in the settings the
    // tables are not required, and pool_founder_tables then does nothing.
    for (const std::string* missing : {&run.founder_units.note, &run.lineage_counts.note, &run.pair_counts.note}) {
      if (!missing->empty()) return not_combinable(run, *missing);
    }
  }
  return Status::ok();
}

// The units must agree in order as well as in content, because pool_founder_tables adds row k of
// one run to row k of another. Line numbers and counts may differ; the line serves the message
// only.
Status check_same_units(const RunResults& a, const RunResults& b) {
  if (!a.founder_units.data || !b.founder_units.data) return Status::ok();
  const std::vector<FounderUnit>& ua = *a.founder_units.data;
  const std::vector<FounderUnit>& ub = *b.founder_units.data;
  const auto row = [](const RunResults& r, const std::vector<FounderUnit>& units, std::size_t k) {
    const std::string file = r.input_name + ".founders.tsv";
    if (k >= units.size()) return file + " ends after " + std::to_string(units.size()) + " units";
    return file + " line " + std::to_string(units[k].line) + ": individual " + std::to_string(units[k].individual) +
           " chromosome " + std::to_string(units[k].chromosome);
  };
  // Going to the longer table catches one that is a prefix of the other: with 10 units against 8,
  // the mismatch is at k = 8 and the second side reads "ends after 8 units".
  for (std::size_t k = 0; k < std::max(ua.size(), ub.size()); ++k) {
    if (k < ua.size() && k < ub.size() && ua[k].individual == ub[k].individual &&
        ua[k].chromosome == ub[k].chromosome) {
      continue;
    }
    return Status::error(kExitFailure, a.input_name + " and " + b.input_name +
                                           " can't be combined: their founder tables list different units (" +
                                           row(a, ua, k) + "; " + row(b, ub, k) + ")");
  }
  return Status::ok();
}

// Expects runs that have passed check_combinable: the first run alone is tested for founders, and
// the rest are dereferenced on the strength of equal settings and equal units. Counts are summed
// and probabilities derived again, so longer runs weigh more.
void pool_founder_tables(const std::vector<RunResults>& runs, RunResults& combined) {
  const RunResults& first = runs.front();
  if (!first.log.data || !first.log.data->settings.founders || !first.founder_units.data) return;
  std::vector<FounderUnit> units = *first.founder_units.data;
  std::map<std::pair<long long, long long>, long long> lineages;  // (lineages, singles) -> samples
  std::map<std::pair<long long, long long>, long long> together;  // (a, b) -> samples
  long long samples = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::vector<FounderUnit>& own = *runs[i].founder_units.data;
    // The first unit's sample count stands for the whole run, so the table must have at least one
    // row.
    samples += own.front().samples;
    // The units start as a copy of the first run's, so that run is skipped here; adding it again
    // would count it twice.
    for (std::size_t k = 0; i > 0 && k < units.size(); ++k) {
      units[k].main_founder += own[k].main_founder;
      units[k].samples += own[k].samples;
    }
    for (const LineageCount& c : *runs[i].lineage_counts.data) lineages[{c.lineages(), c.singles}] += c.samples;
    for (const PairCount& p : *runs[i].pair_counts.data) together[{p.a, p.b}] += p.together;
  }
  for (FounderUnit& u : units) {
    // Dividing the sums is not the same as averaging the runs: 30 of 100 and 60 of 300 give 90 /
    // 400 = 0.225, not the mean 0.25 of 0.3 and 0.2.
    u.probability = static_cast<double>(u.main_founder) / static_cast<double>(u.samples);
    u.line = 0;
  }
  std::vector<LineageCount> counts;
  // The key holds all lineages and the singles, so the second field is got back by subtraction:
  // key (5, 2) gives 2 and 3. The map leaves the rows sorted by lineages, then singles.
  for (const auto& [key, n] : lineages) counts.push_back({key.second, key.first - key.second, n, 0});
  std::vector<PairCount> pairs;
  // The denominator is the total of all runs, even for a pair that some run does not list. A pair
  // together in 40 of 100 samples of one run and absent from another run of 100 becomes 40 of 200.
  for (const auto& [key, n] : together) pairs.push_back({key.first, key.second, n, samples, 0});
  combined.founder_units.data = std::move(units);
  combined.lineage_counts.data = std::move(counts);
  combined.pair_counts.data = std::move(pairs);
}

// Needs at least one run, as it takes the front of the vector. The cheap test for repeated names
// comes first, so a run given twice is reported as such and not as two runs with equal seeds.
Status check_combinable(const std::vector<RunResults>& runs) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (runs[i].input_name == runs[j].input_name) {
        return Status::error(kExitFailure, runs[i].input_name + " is given twice: its chains would count double");
      }
    }
  }
  // Must precede the comparisons below, which dereference the log and trace of every run.
  for (const auto& run : runs) HAPFINE_TRY(check_finished(run));
  const RunResults& first = runs.front();
  for (std::size_t i = 1; i < runs.size(); ++i) {
    // The same settings as the first run is the same settings as every other.
    HAPFINE_TRY(check_same_settings(first.input_name, *first.log.data, runs[i].input_name, *runs[i].log.data));
  }
  // Unlike settings, differing seeds can't be checked against the first run alone: runs 2 and 3
  // may share a seed that run 1 does not have, so each pair is tested.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    for (std::size_t j = i + 1; j < runs.size(); ++j) {
      HAPFINE_TRY(check_different_seeds(runs[i], runs[j]));
    }
  }
  for (std::size_t i = 1; i < runs.size(); ++i) HAPFINE_TRY(check_same_units(first, runs[i]));
  for (std::size_t i = 1; i < runs.size(); ++i) {
    // Equal settings of finished runs give equal trace lines; a difference means a file was edited.
    if (runs[i].samples.data->iterations != first.samples.data->iterations) {
      return Status::error(kExitFailure, first.input_name + " and " + runs[i].input_name +
                                             " can't be combined: their traces (.dat) hold different iterations");
    }
  }
  return Status::ok();
}

namespace {

// The runs share one map (check_combinable); when each used a marker table and all of them
// place the markers alike, the combination takes the first run's. Otherwise it has none, as
// a combined report always had.
void take_marker_table(const std::vector<RunResults>& runs, RunResults& combined) {
  // A first run without marker positions settles it. A later run without them differs from the
  // first and also leaves the combination with none.
  const RunResults& first = runs.front();
  if (first.marker_bp.empty()) return;
  for (const RunResults& run : runs) {
    if (run.marker_bp != first.marker_bp || run.marker_ids != first.marker_ids || run.marker_chrom != first.marker_chrom) {
      return;
    }
  }
  combined.marker_bp = first.marker_bp;
  combined.marker_ids = first.marker_ids;
  combined.marker_chrom = first.marker_chrom;
  combined.marker_table = first.marker_table;
}

}  // namespace

// Call only after check_combinable has returned ok for the same runs; the optional data are
// dereferenced here without a test.
RunResults combine_runs(const std::string& name, const std::vector<RunResults>& runs) {
  RunResults combined;
  combined.input_name = name;
  RunLog log;
  log.settings = runs.front().log.data->settings;
  // No single seed describes the combination, so it is set to 0; run_parts keeps the seed of each
  // run.
  log.settings.seed = 0;
  SampleTrace trace;
  // One set of iterations serves all chains, which holds because check_combinable has found the
  // iterations equal in every run.
  trace.iterations = runs.front().samples.data->iterations;
  trace.lines = runs.front().samples.data->lines;
  HistogramFile locations;
  HistogramFile ages;
  int chains = 0;
  for (const auto& run : runs) {
    chains += run.log.data->settings.chains;
    // The three appends must go in the same run order, so that chain k of the trace, the locations
    // and the ages is the same chain.
    append(trace.chains, run.samples.data->chains);
    append(locations.chains, run.locations.data->chains);
    append(ages.chains, run.ages.data->chains);
  }
  log.settings.chains = chains;
  for (const auto& entry : runs.front().log.data->entries) {
    // The count becomes the total, for example "5" for runs of 2 and 3 chains. The other varying
    // entries are dropped, since the first run's values would not hold for the rest. Line numbers
    // stay those of the first log, so they may have gaps.
    if (entry.caption == kChainsCaption) {
      log.entries.push_back({entry.caption, {std::to_string(chains)}, entry.line});
    } else if (!varies_between_runs(entry.caption)) {
      log.entries.push_back(entry);
    }
  }
  // The program's convergence statistic compares the chains of one run; each run keeps its own.
  combined.log.data = std::move(log);
  combined.samples.data = std::move(trace);
  combined.locations.data = std::move(locations);
  combined.ages.data = std::move(ages);
  pool_founder_tables(runs, combined);
  take_marker_table(runs, combined);
  const std::string kept =
      "The haplotype tallies (.hpf, .hap, .hin) are not combined: each run's own report shows them.";
  combined.population.note = kept;
  return combined;
}

// Must be given the runs in the same order as combine_runs. Unlike that function it accepts a run
// without a log, which gets seed 0 and no chains.
std::vector<RunPart> run_parts(const std::vector<RunResults>& runs) {
  std::vector<RunPart> parts;
  int first_chain = 1;
  for (const auto& run : runs) {
    RunPart part;
    part.input_name = run.input_name;
    part.seed = run.log.data ? run.log.data->settings.seed : 0;
    part.chains = run.log.data ? run.log.data->settings.chains : 0;
    // Chains are numbered from 1 across the combination: runs of 2, 3 and 1 chains start at 1, 3
    // and 6.
    part.first_chain = first_chain;
    part.convergence = read_convergence(run);
    // Kept beside the logged seed, which is 0 for a run whose seed was not fixed.
    part.used_seed = used_seed(run);
    if (run.run_record.data) {
      part.seed_source = run_text(*run.run_record.data, "seed_source");
      part.version = run_text(*run.run_record.data, "version");
    }
    first_chain += part.chains;
    parts.push_back(part);
  }
  return parts;
}

}  // namespace hapfine::report
