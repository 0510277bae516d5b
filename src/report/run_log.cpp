// Reading the run log: its caption lines and their values, and the settings the report
// needs (chains, bars, iterations, marker map, what the run stored).
#include <array>
#include <cmath>
#include <string>

#include "report/result_files.h"
#include "report/text_fields.h"

namespace hapfine::report {

namespace {

// Every caption line the program writes to the log, header first, then the driver's.
constexpr std::array<std::string_view, 42> kCaptions = {
    "Using genotypes?",
    "Genetic model",
    "Read old?",
    "Fixed random seed?",
    "#Chrom",
    "#Loci",
    "Frequencies",
    "Map distances",
    "Run simulation?",
    "Mutation location",
    "No simulation running, so mut. location not set",
    "Low and high mutation boundaries",
    "Number of chains",
    "Starting value(s) for mutation",
    "Population growth rate",
    "Proportion sampled",
    "Iterate ancestral haplotypes, mutation age, mutation location, allele freq?",
    "Flip all loci?",
    "Adjustment level for tree, recdist, ancestral states, internal states, and allele freq.",
    "Burn-in iterations",
    "\"Real\" iterations",
    "Screen, file updates, store acceptance props, store pop.haplotypes, ind. haplotypes?",
    "Histogram bars",
    "Alpha level for histogram",
    "Mutation age",
    "Mutation age boundaries",
    "Use star phylogeny?",
    "Haplotype frequencies",
    "Haplotype frequencies were simulated",
    "Genotype frequencies",
    "Genotype frequencies were simulated",
    "Use sequence data?",
    "Seg. weights",
    "Sequence data not used",
    "Rootstate",
    "Sampler mode",  // after the others, and only when a sampler other than the default ran
    // What the exploring sampler chose during the run, after its mode.
    "Adapted steps for tree, age and recdist",
    "Location jumps accepted (per chain)",
    "Regraft moves accepted (per chain)",
    "Founder lineage flips accepted (per chain)",
    "Allele error rates of the companions (per chain)",
    "Companion exchanges accepted (per chain)",
};

// Reasonable bounds that keep every size computed from the log far from overflow.
constexpr long long kMaxChains = 1'000'000;
constexpr long long kMaxCount = 1'000'000'000'000LL;

bool is_caption(std::string_view line) {
  for (const auto caption : kCaptions) {
    if (line == caption) return true;
  }
  return false;
}

// The value of the founder-lineage line ("Founder lineages (expected a priori): 1"), which,
// unlike the other entries, stands on its caption's line; false for any other line.
bool founder_lineages_value(std::string_view line, std::string_view& value) {
  if (!line.starts_with(kFounderLineagesCaption) || line.substr(kFounderLineagesCaption.size(), 1) != ":") {
    return false;
  }
  value = line.substr(kFounderLineagesCaption.size() + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  return true;
}

struct LogContext {
  const RunLog& log;
  const std::string& file_name;
  int last_line;
};

Status log_error(const std::string& file_name, int line, const std::string& what) {
  return line_error(file_name, line, what);
}

// The fields of an entry's first value line; `count` of them, or any number when count is 0.
Status value_fields(const LogContext& ctx, std::string_view caption, std::size_t count,
                    std::vector<std::string_view>& fields, int& line) {
  const LogEntry* entry = find_entry(ctx.log, caption);
  const std::string quoted = "\"" + std::string(caption) + "\"";
  if (entry == nullptr) return log_error(ctx.file_name, ctx.last_line, "the log has no " + quoted + " entry");
  line = entry->line + 1;
  if (entry->values.empty()) return log_error(ctx.file_name, entry->line, "no value line after " + quoted);
  fields = split_fields(entry->values.front());
  if (count != 0 && fields.size() != count) {
    return log_error(ctx.file_name, line, field_count_message(count, fields.size()) + " after " + quoted);
  }
  return Status::ok();
}

Status integer_values(const LogContext& ctx, std::string_view caption, std::size_t count, std::vector<long long>& out) {
  std::vector<std::string_view> fields;
  int line = 0;
  HAPFINE_TRY(value_fields(ctx, caption, count, fields, line));
  out.clear();
  for (const auto field : fields) {
    long long v = 0;
    if (!parse_integer(field, v)) {
      return log_error(ctx.file_name, line, "expected a whole number, found \"" + std::string(field) + "\"");
    }
    out.push_back(v);
  }
  return Status::ok();
}

Status number_values(const LogContext& ctx, std::string_view caption, std::size_t count, std::vector<double>& out) {
  std::vector<std::string_view> fields;
  int line = 0;
  HAPFINE_TRY(value_fields(ctx, caption, count, fields, line));
  out.clear();
  for (const auto field : fields) {
    double v = 0;
    if (!parse_number(field, v)) {
      return log_error(ctx.file_name, line, "expected a number, found \"" + std::string(field) + "\"");
    }
    out.push_back(v);
  }
  return Status::ok();
}

// One whole number within [low, high].
Status bounded_integer(const LogContext& ctx, std::string_view caption, long long low, long long high, long long& out) {
  std::vector<long long> values;
  HAPFINE_TRY(integer_values(ctx, caption, 1, values));
  if (values[0] < low || values[0] > high) {
    const LogEntry* entry = find_entry(ctx.log, caption);
    return log_error(ctx.file_name, entry->line + 1,
                     "\"" + std::string(caption) + "\" is " + std::to_string(values[0]) + ", expected " +
                         std::to_string(low) + " to " + std::to_string(high));
  }
  out = values[0];
  return Status::ok();
}

Status read_store_flags(const LogContext& ctx, LoggedSettings& s) {
  std::vector<long long> updates;
  HAPFINE_TRY(integer_values(
      ctx, "Screen, file updates, store acceptance props, store pop.haplotypes, ind. haplotypes?", 5, updates));
  s.file_update = updates[1];
  s.acceptance_stored = updates[2] != 0;
  s.population_haplotypes_stored = updates[3] != 0;
  s.individual_haplotypes_stored = updates[4] != 0;
  return Status::ok();
}

Status read_alpha(const LogContext& ctx, LoggedSettings& s) {
  std::vector<double> alpha;
  HAPFINE_TRY(number_values(ctx, "Alpha level for histogram", 1, alpha));
  if (!(alpha[0] > 0 && alpha[0] <= 1)) {
    const LogEntry* entry = find_entry(ctx.log, "Alpha level for histogram");
    return log_error(ctx.file_name, entry->line + 1, "the alpha level should lie in (0, 1]");
  }
  s.alpha = alpha[0];
  return Status::ok();
}

// The genetic model and the number of disease chromosomes name the units of a founder-lineage
// run; logs of some other making may lack them.
Status read_units(const LogContext& ctx, LoggedSettings& s) {
  long long value = 0;
  if (find_entry(ctx.log, "Genetic model") != nullptr) {
    HAPFINE_TRY(bounded_integer(ctx, "Genetic model", 0, 1, value));
    s.genetic_model = static_cast<int>(value);
  }
  if (find_entry(ctx.log, "#Chrom") != nullptr) {
    HAPFINE_TRY(bounded_integer(ctx, "#Chrom", 1, kMaxChains, value));
    s.chromosomes = static_cast<int>(value);
  }
  return Status::ok();
}

Status read_founders(const LogContext& ctx, LoggedSettings& s) {
  const LogEntry* entry = find_entry(ctx.log, kFounderLineagesCaption);
  if (entry == nullptr) return Status::ok();
  // The value stands on the caption's own line.
  const std::vector<std::string_view> fields = split_fields(entry->values.front());
  double expected = 0;
  if (fields.size() != 1 || !parse_number(fields[0], expected) || !(expected >= 0 && std::isfinite(expected))) {
    return log_error(ctx.file_name, entry->line,
                     "expected one number of at least 0 after \"" + std::string(kFounderLineagesCaption) + ":\"");
  }
  s.founders = true;
  s.expected_lineages = expected;
  return Status::ok();
}

Status read_simulation(const LogContext& ctx, LoggedSettings& s) {
  long long simulate = 0;
  HAPFINE_TRY(bounded_integer(ctx, "Run simulation?", 0, 1, simulate));
  s.simulated = simulate == 1;
  if (!s.simulated) return Status::ok();
  std::vector<double> location;
  HAPFINE_TRY(number_values(ctx, "Mutation location", 1, location));
  s.simulated_location = location[0];
  return Status::ok();
}

// The logged starting locations, one per chain, or none when they were drawn ("-99") or the
// line can't be read: they only excuse a location outside the interval that never moved.
std::vector<double> start_locations(const LogContext& ctx, int chains) {
  const LogEntry* entry = find_entry(ctx.log, "Starting value(s) for mutation");
  if (entry == nullptr || entry->values.empty()) return {};
  std::vector<double> starts;
  for (const auto field : split_fields(entry->values.front())) {
    double v = 0;
    if (!parse_number(field, v)) return {};
    starts.push_back(v);
  }
  if (static_cast<int>(starts.size()) != chains || (starts.size() == 1 && starts[0] == -99)) return {};
  return starts;
}

Status read_settings(const LogContext& ctx, LoggedSettings& s) {
  long long value = 0;
  HAPFINE_TRY(bounded_integer(ctx, "Using genotypes?", 0, 1, value));
  s.genotypes = value == 1;
  HAPFINE_TRY(read_units(ctx, s));
  // Older logs may lack the seed; it is only shown, never needed.
  std::vector<long long> seed;
  if (find_entry(ctx.log, "Fixed random seed?") != nullptr) {
    HAPFINE_TRY(integer_values(ctx, "Fixed random seed?", 1, seed));
    s.seed = seed[0];
  }
  HAPFINE_TRY(bounded_integer(ctx, "#Loci", 0, kMaxChains, value));
  s.loci = static_cast<int>(value);
  HAPFINE_TRY(number_values(ctx, "Map distances", 0, s.markers));
  HAPFINE_TRY(read_simulation(ctx, s));
  // Only drawn, never needed: a log without it still makes a report.
  std::vector<double> bounds;
  if (find_entry(ctx.log, "Low and high mutation boundaries") != nullptr) {
    HAPFINE_TRY(number_values(ctx, "Low and high mutation boundaries", 2, bounds));
    s.search_interval_known = true;
    s.search_low = bounds[0];
    s.search_high = bounds[1];
  }
  HAPFINE_TRY(bounded_integer(ctx, "Number of chains", 1, kMaxChains, value));
  s.chains = static_cast<int>(value);
  s.start_locations = start_locations(ctx, s.chains);
  HAPFINE_TRY(bounded_integer(ctx, "Burn-in iterations", 0, kMaxCount, s.burn_in));
  HAPFINE_TRY(bounded_integer(ctx, "\"Real\" iterations", 0, kMaxCount, s.iterations));
  HAPFINE_TRY(read_store_flags(ctx, s));
  // The mode is the line right after the caption; lines that a later version adds after it are
  // left for whoever reads them.
  if (const LogEntry* mode = find_entry(ctx.log, "Sampler mode"); mode != nullptr) {
    const std::vector<std::string_view> name =
        mode->values.empty() ? std::vector<std::string_view>{} : split_fields(mode->values.front());
    if (name.size() != 1) {
      return log_error(ctx.file_name, mode->values.empty() ? mode->line : mode->line + 1,
                       "expected a line naming the sampler after \"Sampler mode\"");
    }
    s.sampler_mode = std::string(name.front());
  }
  HAPFINE_TRY(read_founders(ctx, s));
  HAPFINE_TRY(bounded_integer(ctx, "Histogram bars", 1, 2'000'000'000, value));
  s.histogram_bars = static_cast<int>(value);
  return read_alpha(ctx, s);
}

}  // namespace

const LogEntry* find_entry(const RunLog& log, std::string_view caption) {
  for (const auto& entry : log.entries) {
    if (entry.caption == caption) return &entry;
  }
  return nullptr;
}

Status parse_run_log(std::string_view text, const std::string& file_name, RunLog& out) {
  out = RunLog{};
  const std::vector<TextLine> lines = split_lines(text);
  for (const TextLine& line : lines) {
    std::string_view founders;
    if (founder_lineages_value(line.text, founders) && !out.entries.empty()) {
      out.entries.push_back({std::string(kFounderLineagesCaption), {std::string(founders)}, line.number});
    } else if (is_caption(line.text)) {
      out.entries.push_back({std::string(line.text), {}, line.number});
    } else if (out.entries.empty()) {
      return log_error(file_name, line.number, "expected the caption \"Using genotypes?\" of a run log");
    } else {
      out.entries.back().values.emplace_back(line.text);
    }
  }
  const int last_line = lines.empty() ? 1 : lines.back().number;
  return read_settings(LogContext{out, file_name, last_line}, out.settings);
}

}  // namespace hapfine::report
