// Checks of the founder-lineage tables against the run log, the sample trace and each other.
// A run counts a sample for every recorded chain at every file update of the sampling phase,
// so every table counts the same samples, a multiple of the chains; each unit of the data has
// its row, in input order; and the trace's column of further lineages, over the same
// iterations, holds the very counts of the lineage table.
#include <map>
#include <string>

#include "report/result_checks.h"
#include "report/text_fields.h"

namespace hapfine::report {

namespace {

struct Tables {
  const std::vector<FounderUnit>* units = nullptr;
  const std::vector<LineageCount>* lineages = nullptr;
  const std::vector<PairCount>* pairs = nullptr;
};

// Whether every individual has two rows: genotypes under genetic model 1.
bool two_rows_each(const LoggedSettings& s) {
  return s.genotypes && s.genetic_model == 1;
}

std::string unit_name(long long individual, long long chromosome) {
  return "individual " + std::to_string(individual) + " chromosome " + std::to_string(chromosome);
}

// The units a run of these data reports, in the order it writes them.
std::vector<std::pair<long long, long long>> expected_units(const LoggedSettings& s) {
  std::vector<std::pair<long long, long long>> units;
  if (two_rows_each(s)) {
    for (long long i = 1; i <= s.chromosomes / 2; ++i) units.insert(units.end(), {{i, 1}, {i, 2}});
  } else {
    for (long long i = 1; i <= s.chromosomes; ++i) units.push_back({i, 1});
  }
  return units;
}

std::string units_rule(const LoggedSettings& s) {
  if (!s.genotypes) return "haplotype data have a row for each disease chromosome, in input order";
  if (s.genetic_model == 0) return "genotypes under genetic model 0 have a row for each individual, in input order";
  return "genotypes under genetic model 1 have two rows for each individual (chromosomes 1 and 2), in input order";
}

Status check_units(const std::vector<FounderUnit>& units, const std::string& name, const LoggedSettings& s) {
  if (s.chromosomes == 0) return Status::ok();  // a log of some other making, without "#Chrom"
  const auto expected = expected_units(s);
  for (std::size_t k = 0; k < units.size() && k < expected.size(); ++k) {
    if (units[k].individual != expected[k].first || units[k].chromosome != expected[k].second) {
      return line_error(name, units[k].line,
                        "expected " + unit_name(expected[k].first, expected[k].second) + ", found " +
                            unit_name(units[k].individual, units[k].chromosome) + ": " + units_rule(s));
    }
  }
  if (units.size() == expected.size()) return Status::ok();
  const int line = units.empty() ? 1 : units.back().line;
  return line_error(name, line,
                    std::to_string(units.size()) + " units, but the run's " + std::to_string(s.chromosomes) +
                        " disease chromosomes make " + std::to_string(expected.size()) + ": " + units_rule(s));
}

// The sampling phase's file updates: the file iterations at or after the burn-in.
long long planned_sampling_lines(const LoggedSettings& s) {
  const long long last = s.burn_in + s.iterations - 1;
  if (s.file_update < 1 || last < s.burn_in) return 0;
  const long long multiples = last / s.file_update - (s.burn_in + s.file_update - 1) / s.file_update + 1;
  return multiples + (last % s.file_update != 0 ? 1 : 0);
}

// Every table counts the samples of the founder table, S; S is the chains' samples at the
// sampling file updates.
Status check_samples(const Tables& t, const ResultTexts& texts, const LoggedSettings& s, long long samples) {
  if (t.lineages != nullptr) {
    long long total = 0;
    for (const LineageCount& c : *t.lineages) total += c.samples;
    if (total != samples) {
      const int line = t.lineages->empty() ? 1 : t.lineages->back().line;
      return line_error(texts.lineages.name, line,
                        "the rows hold " + std::to_string(total) + " samples in all, but " + texts.founders.name +
                            " counts " + std::to_string(samples) + ": both count every sample");
    }
  }
  if (t.pairs != nullptr && !t.pairs->empty() && t.pairs->front().samples != samples) {
    return line_error(texts.pairs.name, t.pairs->front().line,
                      "the row counts " + std::to_string(t.pairs->front().samples) + " samples, but " +
                          texts.founders.name + " counts " + std::to_string(samples) + ": both count every sample");
  }
  const int line = t.units->front().line;
  if (samples % s.chains != 0) {
    return line_error(texts.founders.name, line,
                      std::to_string(samples) + " samples is no multiple of the run's " + std::to_string(s.chains) +
                          " chains: each file update of the sampling phase counts every chain once");
  }
  const long long planned = planned_sampling_lines(s) * s.chains;
  if (s.file_update >= 1 && samples > planned) {
    return line_error(texts.founders.name, line,
                      std::to_string(samples) + " samples, more than the run records: " + std::to_string(s.chains) +
                          " chains at " + std::to_string(planned_sampling_lines(s)) +
                          " file updates of the sampling phase (from the burn-in to the last iteration)");
  }
  return Status::ok();
}

// Each sample's singles and clades leave room for the chromosomes: a single holds one, a
// clade two or more.
Status check_lineage_sizes(const std::vector<LineageCount>& counts, const std::string& name, const LoggedSettings& s) {
  if (s.chromosomes == 0) return Status::ok();
  for (const LineageCount& c : counts) {
    if (c.singles + 2 * c.clades > s.chromosomes) {
      return line_error(name, c.line,
                        std::to_string(c.singles) + " singles and " + std::to_string(c.clades) +
                            " clades need more than the run's " + std::to_string(s.chromosomes) +
                            " disease chromosomes (a clade holds two or more)");
    }
  }
  return Status::ok();
}

// Under genetic model 1 "both chromosomes descend" is never more frequent than "at least one".
Status check_both_rows(const std::vector<FounderUnit>& units, const std::string& name, const LoggedSettings& s) {
  if (!two_rows_each(s)) return Status::ok();
  for (std::size_t k = 1; k < units.size(); ++k) {
    const FounderUnit& both = units[k];
    const FounderUnit& one = units[k - 1];
    if (both.chromosome == 2 && one.individual == both.individual && both.main_founder > one.main_founder) {
      return line_error(name, both.line,
                        "main_founder " + std::to_string(both.main_founder) + " of chromosome 2 (both chromosomes) "
                        "is more than chromosome 1's " + std::to_string(one.main_founder) + " (at least one)");
    }
  }
  return Status::ok();
}

// A pair names two individuals of the data; two units in one further lineage are both outside
// the main founder's, so they can't share one in more samples than either lies outside it.
Status check_pairs(const Tables& t, const std::string& name, const LoggedSettings& s) {
  const std::vector<FounderUnit>& units = *t.units;
  const long long individuals = units.back().individual;
  for (const PairCount& p : *t.pairs) {
    if (p.b > individuals) {
      return line_error(name, p.line,
                        "unit_b " + std::to_string(p.b) + " is past the last individual of the founder table, " +
                            std::to_string(individuals));
    }
    if (two_rows_each(s) || units.size() != static_cast<std::size_t>(individuals)) continue;
    for (const long long unit : {p.a, p.b}) {
      const FounderUnit& u = units[static_cast<std::size_t>(unit - 1)];
      if (p.together > u.samples - u.main_founder) {
        return line_error(name, p.line,
                          "together " + std::to_string(p.together) + " is more than the " +
                              std::to_string(u.samples - u.main_founder) + " samples in which unit " +
                              std::to_string(unit) + " lies outside the main founder's lineage");
      }
    }
  }
  return Status::ok();
}

bool complete(const SampleTrace& trace, const LoggedSettings& s) {
  return !trace.dropped_unfinished_line && !trace.unterminated_last_line && trace.gaps.empty() &&
         !trace.iterations.empty() && trace.iterations.back() == s.burn_in + s.iterations - 1;
}

// A finished trace's column of further lineages over the sampling lines is the lineage
// table's count of each number.
Status check_against_trace(const Tables& t, const ResultTexts& texts, const RunResults& r, long long samples) {
  const LoggedSettings& s = r.log.data->settings;
  if (!r.samples.data || !complete(*r.samples.data, s)) return Status::ok();
  const SampleTrace& trace = *r.samples.data;
  std::map<long long, long long> in_trace;
  long long lines = 0;
  for (std::size_t k = 0; k < trace.iterations.size(); ++k) {
    if (trace.iterations[k] < s.burn_in) continue;
    ++lines;
    for (const ChainTrace& chain : trace.chains) {
      if (k < chain.lineages.size()) ++in_trace[static_cast<long long>(chain.lineages[k])];
    }
  }
  const int first = t.units->front().line;
  if (samples != lines * s.chains) {
    return line_error(texts.founders.name, first,
                      std::to_string(samples) + " samples, but " + texts.samples.name + " holds " +
                          std::to_string(lines) + " lines of the sampling phase for " + std::to_string(s.chains) +
                          (s.chains == 1 ? " chain" : " chains") + ", " + std::to_string(lines * s.chains) +
                          " samples");
  }
  if (t.lineages == nullptr) return Status::ok();
  std::map<long long, long long> in_table;
  for (const LineageCount& c : *t.lineages) in_table[c.lineages()] += c.samples;
  if (in_table == in_trace) return Status::ok();
  for (const LineageCount& c : *t.lineages) {
    if (in_table[c.lineages()] != in_trace[c.lineages()]) {
      return line_error(texts.lineages.name, c.line,
                        std::to_string(in_table[c.lineages()]) + " samples with " + std::to_string(c.lineages()) +
                            " further lineages, but " + texts.samples.name + " shows " +
                            std::to_string(in_trace[c.lineages()]) + " over the sampling phase");
    }
  }
  for (const auto& [lineages, count] : in_trace) {
    if (in_table[lineages] != count) {
      return line_error(texts.lineages.name, t.lineages->empty() ? 1 : t.lineages->back().line,
                        "no row for the " + std::to_string(count) + " samples with " + std::to_string(lineages) +
                            " further lineages that " + texts.samples.name + " shows over the sampling phase");
    }
  }
  return Status::ok();
}

}  // namespace

Status check_founder_tables(const RunResults& r, const ResultTexts& texts) {
  if (!r.log.data || !r.founder_units.data) return Status::ok();
  const LoggedSettings& s = r.log.data->settings;
  const Tables t{&*r.founder_units.data, r.lineage_counts.data ? &*r.lineage_counts.data : nullptr,
                 r.pair_counts.data ? &*r.pair_counts.data : nullptr};
  if (t.units->empty()) {
    // A run stopped before its sampling phase has no sample to count.
    if (!r.samples.data || r.samples.data->iterations.empty() || r.samples.data->iterations.back() < s.burn_in) {
      return Status::ok();
    }
    return line_error(texts.founders.name, 1,
                      "no unit below the header, but " + texts.samples.name + " holds lines of the sampling phase");
  }
  HAPFINE_TRY(check_units(*t.units, texts.founders.name, s));
  HAPFINE_TRY(check_both_rows(*t.units, texts.founders.name, s));
  const long long samples = t.units->front().samples;
  HAPFINE_TRY(check_samples(t, texts, s, samples));
  if (t.lineages != nullptr) HAPFINE_TRY(check_lineage_sizes(*t.lineages, texts.lineages.name, s));
  if (t.pairs != nullptr) HAPFINE_TRY(check_pairs(t, texts.pairs.name, s));
  return check_against_trace(t, texts, r, samples);
}

}  // namespace hapfine::report
