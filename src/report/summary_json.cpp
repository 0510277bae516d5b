// Writing the JSON summary. A small writer of its own: members are rendered to text as they
// are built, nested values indented by two spaces per level.
#include "report/summary_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace hapfine::report {

namespace {

using Member = std::pair<std::string, std::string>;  // key, value already in JSON

// Indents every line after the first of a nested value.
std::string nested(const std::string& value) {
  std::string out;
  // Text made by json_string holds no raw line break, so a break found here is layout and
  // indenting it never changes a string's content. Each enclosing object or multi-line list calls
  // this once more, which is how a value three levels deep gathers its full indent.
  for (const char ch : value) {
    out += ch;
    if (ch == '\n') out += "  ";
  }
  return out;
}

// Keys are escaped here, but values are pasted as they come and must already be valid JSON.
// Members keep the order given, and a repeated key would be written twice.
std::string object(const std::vector<Member>& members) {
  if (members.empty()) return "{}";
  std::string out = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    out += "  " + json_string(members[i].first) + ": " + nested(members[i].second);
    out += i + 1 < members.size() ? ",\n" : "\n";
  }
  return out + "}";
}

// Short items stay on one line; lists of objects get a line each.
std::string list(const std::vector<std::string>& items, bool one_line) {
  // An empty list is [] in both styles, so a multi-line list never leaves a bare pair of brackets
  // on two lines.
  if (items.empty()) return "[]";
  std::string out = one_line ? "[" : "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    // One-line items skip nested and must therefore hold no line breaks of their own.
    out += one_line ? items[i] : "  " + nested(items[i]);
    if (i + 1 < items.size()) out += one_line ? ", " : ",\n";
  }
  return out + (one_line ? "]" : "\n]");
}

std::string boolean(bool v) {
  return v ? "true" : "false";
}

std::string integer(long long v) {
  return std::to_string(v);
}

// Each piece becomes a [low, high] pair: two pieces give [[0.01, 0.02], [0.025, 0.03]]. A region
// without pieces gives [], which differs from the null written for an unknown region.
std::string intervals(const std::vector<Interval>& region) {
  std::vector<std::string> items;
  for (const auto& i : region) items.push_back("[" + json_number(i.low) + ", " + json_number(i.high) + "]");
  return list(items, true);
}

// The regions at the five fixed levels, lowest first, and the 95% one on its own.
void add_regions(const std::vector<Interval>* by_level, std::vector<Member>& members) {
  // by_level points to the first of kCoveragePercents.size() regions, in the same order as that
  // table. When it is null, every level still gets its key, with null as the value.
  std::vector<Member> levels;
  std::string at_95 = "null";
  // The index is unsigned, so it is tested before it is decremented: the body sees size - 1 down
  // to 0 and the loop ends without a wrapped index being used. Walking backwards puts the lowest
  // level first because the table holds the highest first.
  for (std::size_t i = kCoveragePercents.size(); i-- > 0;) {
    const std::string value = by_level ? intervals(by_level[i]) : "null";
    levels.emplace_back(std::to_string(kCoveragePercents[i]), value);
    if (kCoveragePercents[i] == 95) at_95 = value;
  }
  members.emplace_back("hpd95", at_95);
  members.emplace_back("hpd", object(levels));
}

// Without statistics all five keys are still written, as null. A statistic that is nan or infinite
// is null too; draws tells the cases apart, since it is a number whenever there are statistics.
void add_statistics(const Diagnostics* d, std::vector<Member>& members) {
  const auto value = [&](double Diagnostics::*field) { return d ? json_number(d->*field) : "null"; };
  members.emplace_back("rhat", value(&Diagnostics::rhat_bulk));
  members.emplace_back("rhat_tail", value(&Diagnostics::rhat_tail));
  members.emplace_back("ess_bulk", value(&Diagnostics::ess_bulk));
  members.emplace_back("ess_tail", value(&Diagnostics::ess_tail));
  members.emplace_back("draws", d ? integer(d->draws) : "null");
}

// A small object on one line, for the items of long lists.
std::string inline_object(const std::vector<Member>& members) {
  // Values are not passed through nested, so they have to be single-line JSON: numbers, strings,
  // null or another inline object.
  std::string out = "{";
  for (std::size_t i = 0; i < members.size(); ++i) {
    out += (i > 0 ? ", " : "") + json_string(members[i].first) + ": " + members[i].second;
  }
  return out + "}";
}

// Both ways a table can leave the chromosome unnamed, an empty name and ".", become null, so a
// reader has one case to test.
std::string chrom_value(const MarkerGenome& genome) {
  return genome.chrom.empty() || genome.chrom == "." ? "null" : json_string(genome.chrom);
}

// A map position on the genome: its base pair, or the end marker it lies beyond and how far.
std::string genome_point(double morgans, const RunSummary& s) {
  // A known position fills pos_bp and leaves both beyond keys null. A position 0.0015 Morgans
  // beyond marker 1 has pos_bp null, beyond_marker 1 and beyond_morgans 0.0015. If neither holds,
  // all three are null; marker number 0 means no marker.
  const GenomePosition g = locate(s, morgans);
  return inline_object({{"chrom", chrom_value(s.genome)},
                        {"pos_bp", g.known ? integer(g.bp) : "null"},
                        {"beyond_marker", !g.known && g.beyond_marker != 0 ? integer(g.beyond_marker) : "null"},
                        {"beyond_morgans", !g.known && g.beyond_marker != 0 ? json_number(g.beyond_morgans) : "null"}});
}

// A region's pieces on the genome, each bound as genome_point's (see genome_interval_text).
std::string genome_pieces(const std::vector<Interval>& region, const RunSummary& s) {
  std::vector<std::string> items;
  for (const Interval& piece : region) {
    const GenomePosition low = locate(s, piece.low, SharedMapPosition::kFirst);
    const GenomePosition high = locate(s, piece.high, SharedMapPosition::kLast);
    // One test serves both the marker number and the distance, so a bound's two beyond keys are
    // either both filled or both null.
    const auto beyond = [](const GenomePosition& g, bool marker) {
      if (g.known || g.beyond_marker == 0) return std::string("null");
      return marker ? integer(g.beyond_marker) : json_number(g.beyond_morgans);
    };
    items.push_back(inline_object({{"chrom", chrom_value(s.genome)},
                                   {"start_bp", low.known ? integer(low.bp) : "null"},
                                   {"end_bp", high.known ? integer(high.bp) : "null"},
                                   {"start_beyond_marker", beyond(low, true)},
                                   {"start_beyond_morgans", beyond(low, false)},
                                   {"end_beyond_marker", beyond(high, true)},
                                   {"end_beyond_morgans", beyond(high, false)}}));
  }
  return list(items, false);
}

// The estimates' places on the genome, beside their Morgans: keys added only for a location
// with the markers' base pairs.
void add_genome(const std::optional<PosteriorEstimate>& e, const std::vector<Interval>* by_level, const RunSummary& s,
                std::vector<Member>& members) {
  // Without an estimate the whole value is null, not an object of nulls as genome_point would give
  // for a position it can't place.
  const auto point = [&](double PosteriorEstimate::*field) { return e ? genome_point((*e).*field, s) : "null"; };
  members.emplace_back("mode_genome", point(&PosteriorEstimate::mode));
  members.emplace_back("median_genome", point(&PosteriorEstimate::median));
  members.emplace_back("mean_genome", point(&PosteriorEstimate::mean));
  std::vector<Member> levels;
  std::string at_95 = "null";
  for (std::size_t i = kCoveragePercents.size(); i-- > 0;) {
    // A missing estimate gives null, while a region with no pieces gives an empty list. The order
    // and the 95 copy follow add_regions, so hpd and hpd_genome can be read side by side.
    const std::string value = e && by_level ? genome_pieces(by_level[i], s) : "null";
    levels.emplace_back(std::to_string(kCoveragePercents[i]), value);
    if (kCoveragePercents[i] == 95) at_95 = value;
  }
  members.emplace_back("hpd95_genome", at_95);
  members.emplace_back("hpd_genome", object(levels));
}

// One chain or the pool: what the histogram says and what the draws say; `genome` is the
// summary for a location's places on the genome, null for none.
std::string estimate_object(const std::optional<PosteriorEstimate>& e, const std::vector<Interval>* by_level,
                            const Diagnostics* d, const RunSummary* genome) {
  // The pointer to member lets one test for a missing estimate serve mode, median and mean.
  const auto value = [&](double PosteriorEstimate::*field) { return e ? json_number((*e).*field) : "null"; };
  std::vector<Member> members = {{"mode", value(&PosteriorEstimate::mode)},
                                 {"median", value(&PosteriorEstimate::median)},
                                 {"mean", value(&PosteriorEstimate::mean)}};
  // Callers pass a valid pointer even when there is no estimate, and the regions behind it are
  // then empty. Passing null here makes them print as null instead of [], which would read as a
  // region computed and found empty.
  add_regions(e ? by_level : nullptr, members);
  // The statistics do not depend on the estimate: a chain with draws but no histogram has null
  // estimates beside real rhat and ess values.
  add_statistics(d, members);
  if (genome != nullptr) add_genome(e, by_level, *genome, members);
  return object(members);
}

using Regions = std::array<std::vector<Interval>, kCoveragePercents.size()>;

Regions regions_of(const HistogramBlock& block, bool pooled) {
  Regions regions;
  for (std::size_t i = 0; i < kCoveragePercents.size(); ++i) {
    // Dividing by 100.0 keeps the fraction: 95 becomes 0.95, where a whole-number division would
    // give 0. Entry i belongs to kCoveragePercents[i], which add_regions and add_genome rely on.
    const double coverage = kCoveragePercents[i] / 100.0;
    regions[i] = pooled ? pooled_region(block, coverage) : chain_region(block, coverage);
  }
  return regions;
}

// The result points into q, so q must outlive it. Null stands both for diagnostics that are
// unavailable and for a chain that has none, and add_statistics turns either into nulls.
const Diagnostics* chain_statistics(const QuantityDiagnostics& q, bool known, std::size_t c) {
  return known && c < q.chains.size() ? &q.chains[c] : nullptr;
}

// Joins three sources by chain index: the histogram blocks for the regions, the estimates for
// mode, median and mean, and the diagnostics for the statistics. The chain count comes from the
// caller, so a chain that lacks one of them keeps its place in the list with nulls.
std::string quantity_object(const Loaded<HistogramFile>& file, const std::optional<QuantityEstimates>& estimates,
                            const QuantityDiagnostics& q, bool known, std::size_t chains, const RunSummary* genome) {
  const std::vector<HistogramBlock>* blocks = file.data ? &file.data->chains : nullptr;
  std::vector<std::string> per_chain;
  for (std::size_t c = 0; c < chains; ++c) {
    std::optional<PosteriorEstimate> e;
    Regions regions;
    // Estimate and block are read at the same index, so both lists must be in the same chain
    // order, with a block for each estimate.
    if (estimates && blocks && c < estimates->chains.size()) {
      e = estimates->chains[c];
      regions = regions_of((*blocks)[c], false);
    }
    per_chain.push_back(estimate_object(e, regions.data(), chain_statistics(q, known, c), genome));
  }
  std::optional<PosteriorEstimate> pooled;
  Regions pooled_regions;
  if (estimates && blocks && !blocks->empty()) {
    pooled = estimates->pooled;
    // With a single block pooled_histogram is not filled, so the regions come from that chain's
    // own block through chain_region, matching the pooled estimate, which is then that chain's.
    pooled_regions =
        blocks->size() > 1 ? regions_of(estimates->pooled_histogram, true) : regions_of(blocks->front(), false);
  }
  return object({{"chains", list(per_chain, false)},
                 {"pooled", estimate_object(pooled, pooled_regions.data(), known ? &q.pooled : nullptr, genome)}});
}

// The log posterior has statistics only, no histogram estimates. Its pooled statistics therefore
// sit directly in the object, beside chains, and not under a pooled key as for location and age.
std::string log_posterior_object(const QuantityDiagnostics& q, bool known, std::size_t chains) {
  std::vector<std::string> per_chain;
  for (std::size_t c = 0; c < chains; ++c) {
    std::vector<Member> members;
    add_statistics(chain_statistics(q, known, c), members);
    per_chain.push_back(object(members));
  }
  std::vector<Member> members;
  add_statistics(known ? &q.pooled : nullptr, members);
  members.emplace_back("chains", list(per_chain, false));
  return object(members);
}

std::string last_psrf(const RunResults& r) {
  // append_line stores a psrf only when there are several chains, so the vector is empty for a
  // one-chain trace. Null can thus mean no trace, one chain, or a last value that is nan or
  // infinite.
  if (!r.samples.data || r.samples.data->psrf.empty()) return "null";
  return json_number(r.samples.data->psrf.back());
}

// The log's chain count wins when there is a log. Without it the larger histogram file decides:
// two blocks of locations and three of ages give 3. With no source at all the count is 0 and the
// per-chain lists are empty.
std::size_t chain_count(const RunResults& r) {
  if (r.log.data) return static_cast<std::size_t>(r.log.data->settings.chains);
  std::size_t chains = 0;
  // The loop runs over pointers so that the loaded files are not copied into the list.
  for (const auto* file : {&r.locations, &r.ages}) {
    if (file->data) chains = std::max(chains, file->data->chains.size());
  }
  return chains;
}

// The runs combined, each with its own seed and last convergence statistic.
std::string runs_list(const std::vector<RunPart>& runs) {
  std::vector<std::string> items;
  for (const auto& run : runs) {
    // For these two verdicts psrf holds no value read from a trace, and its default of 0 would
    // look like a result. An undefined statistic passes this test but still ends as null, because
    // json_number writes nan that way.
    const bool psrf_known =
        run.convergence.verdict != Verdict::kNoTrace && run.convergence.verdict != Verdict::kOneChain;
    // The seed comes from used_seed and not from the seed field, where 0 stands for a seed taken
    // from the clock.
    items.push_back(object({{"input", json_string(run.input_name)},
                            {"seed", run.used_seed ? integer(*run.used_seed) : "null"},
                            {"chains", integer(run.chains)},
                            {"first_chain", integer(run.first_chain)},
                            {"psrf", psrf_known ? json_number(run.convergence.psrf) : "null"},
                            {"seed_source", run.seed_source.empty() ? "null" : json_string(run.seed_source)},
                            {"version", run.version.empty() ? "null" : json_string(run.version)}}));
  }
  return list(items, false);
}

// Each gap of the trace: the iterations whose lines are missing and where in the file.
std::string gaps_list(const std::vector<TraceGap>& gaps) {
  // An empty list means the trace was read and has no gaps; summary_json writes null instead when
  // the trace is not known.
  std::vector<std::string> items;
  for (const auto& g : gaps) {
    items.push_back(object({{"first_missing", integer(g.first_missing)},
                            {"last_missing", integer(g.last_missing)},
                            {"lines", integer(g.lines)},
                            {"before_line", integer(g.before_line)}}));
  }
  return list(items, false);
}

// The extra members follow the three common keys, so lineages_object can add its own while singles
// and clades keep the plain form. The interval holds whole counts, for example [1, 3].
std::string count_object(const CountPosterior& c, std::vector<Member> extra = {}) {
  std::vector<Member> members = {{"mode", integer(c.mode)},
                                 {"mean", json_number(c.mean)},
                                 {"interval95", "[" + integer(c.low) + ", " + integer(c.high) + "]"}};
  members.insert(members.end(), extra.begin(), extra.end());
  return object(members);
}

std::string lineages_object(const LineagePosterior& p, const RunDiagnostics& d) {
  std::vector<std::string> distribution;
  for (const LineageShare& l : p.distribution) {
    distribution.push_back(inline_object({{"lineages", integer(l.lineages())},
                                          {"singles", integer(l.singles)},
                                          {"clades", integer(l.clades)},
                                          {"share", json_number(l.share)}}));
  }
  // The lineage count has a flag of its own, apart from the verdict that gates the other
  // statistics, so its rhat values can be null while the distribution is present.
  const Diagnostics* statistics = d.lineages_known ? &d.lineages.pooled : nullptr;
  return count_object(p.lineages, {{"rhat", statistics ? json_number(statistics->rhat_bulk) : "null"},
                                   {"rhat_tail", statistics ? json_number(statistics->rhat_tail) : "null"},
                                   {"singles", count_object(p.singles)},
                                   {"clades", count_object(p.clades)},
                                   {"distribution", list(distribution, false)}});
}

// What a founder-lineage run says of each unit, of the lineages and of the pairs; null for
// any other run.
std::string founders_object(const std::optional<FounderSummary>& f, const RunDiagnostics& d) {
  if (!f) return "null";
  std::vector<std::string> units;
  for (const UnitEstimate& u : f->units) {
    units.push_back(inline_object({{"individual", integer(u.individual)},
                                   {"chromosome", integer(u.chromosome)},
                                   {"probability", json_number(u.probability)},
                                   {"main_founder", integer(u.main_founder)},
                                   {"samples", integer(u.samples)}}));
  }
  std::vector<std::string> pairs;
  for (const PairShare& p : f->pairs) {
    pairs.push_back(inline_object({{"a", integer(p.a)}, {"b", integer(p.b)}, {"share", json_number(p.share)}}));
  }
  // For pairs, null means they are not known and [] means they are known but none is listed.
  // Lineages are null when the summary has none.
  return object({{"expected_lineages", json_number(f->expected_lineages)},
                 {"samples", integer(f->samples)},
                 {"main_share_mean", json_number(f->main_share_mean)},
                 {"main_chromosomes_mean", json_number(f->main_chromosomes_mean)},
                 {"units", list(units, false)},
                 {"lineages", f->lineages ? lineages_object(*f->lineages, d) : "null"},
                 {"pairs", f->pairs_known ? list(pairs, false) : "null"}});
}

// The marker table found beside the input: whether its base pairs are used, and why not.
std::string marker_table_object(const RunResults& r, const RunSummary& s) {
  // A table can be found and still not be used. The chromosome is then null, even if a name is
  // held, so that it is never shown without base pairs to go with it.
  const bool used = has_genome(s);
  return object({{"path", json_string(r.marker_table)},
                 {"used", boolean(used)},
                 {"chrom", used ? chrom_value(s.genome) : "null"},
                 {"note", r.marker_table_note.empty() ? "null" : json_string(r.marker_table_note)}});
}

// The run file's fields as it holds them; null without one.
std::string run_object(const Loaded<RunRecord>& record) {
  if (!record.data) return "null";
  std::vector<Member> members;
  for (const auto& [key, value] : record.data->fields) {
    std::string text;
    // There is no default case: a new kind of RunValue needs a case here, or its key would be
    // written with nothing after the colon.
    switch (value.kind) {
      case RunValue::kString: text = json_string(value.text); break;
      case RunValue::kNumber:
      // Numbers and booleans are copied as text, so a long seed keeps all its digits instead of
      // being rounded through a double. The text must already be valid JSON.
      case RunValue::kBoolean: text = value.text; break;
      case RunValue::kNull: text = "null"; break;
      case RunValue::kStrings: {
        std::vector<std::string> items;
        for (const std::string& item : value.items) items.push_back(json_string(item));
        text = list(items, true);
        break;
      }
    }
    members.emplace_back(key, text);
  }
  return object(members);
}

std::string string_list(const std::vector<std::string>& advice) {
  std::vector<std::string> items;
  for (const auto& text : advice) items.push_back(json_string(text));
  return list(items, false);
}

}  // namespace

// The suffix is added to the whole name, extension included: data.txt gives data.txt.summary.json.
std::string summary_json_path(const std::string& input_name) {
  return input_name + ".summary.json";
}

std::string json_number(double v) {
  // JSON has no way to write nan or infinity, so both become null.
  if (!std::isfinite(v)) return "null";
  char buffer[32];
  // Without a format or precision, to_chars writes the shortest text that reads back as the same
  // double, whatever the locale. That takes at most 24 characters, so 32 are enough and the error
  // code needs no look.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  // to_chars writes no terminating zero, so the end has to come from result.ptr.
  return std::string(buffer, result.ptr);
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(ch) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(ch)));
          out += escaped;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string summary_json(const RunResults& r, const RunSummary& s, std::string_view version) {
  const RunDiagnostics& d = s.diagnostics;
  // Gates whatever is computed from the draws. Values that need only the trace, such as
  // interrupted and trace_gaps, use trace_known instead, and the run's settings depend on the log.
  const bool known = d.verdict != DrawVerdict::kUnavailable;
  const std::size_t chains = chain_count(r);
  const LoggedSettings* settings = r.log.data ? &r.log.data->settings : nullptr;
  // Without a log these settings are null, while chains falls back to the count from the histogram
  // files and the sampler mode to "default".
  const auto setting = [&](long long LoggedSettings::*field) { return settings ? integer(settings->*field) : "null"; };
  const std::string verdict = known ? json_string(verdict_name(d.verdict)) : "null";
  const bool combined = !s.runs.empty();
  // A combined summary has a seed and a psrf per run, in `runs`. A seed from the clock, which
  // the log shows as 0, is taken from the run file.
  const std::optional<long long> seed_used = combined ? std::nullopt : used_seed(r);
  const std::string seed = seed_used ? integer(*seed_used) : "null";
  // These keys are written for every run, with null for what is unknown, so a script can look them
  // up without testing for them first.
  std::vector<Member> members = {
      {"location", quantity_object(r.locations, s.location, d.location, known, chains, has_genome(s) ? &s : nullptr)},
      {"age", quantity_object(r.ages, s.age, d.age, known, chains, nullptr)},
      {"log_posterior", log_posterior_object(d.log_posterior, known, chains)},
      {"psrf", combined ? "null" : last_psrf(r)},
      {"verdict", verdict},
      {"advice", string_list(d.advice)},
      {"headline", json_string(verdict_headline(d))},
      {"verdict_reasons", string_list(verdict_reasons(d))},
      {"too_few_draws", known ? boolean(d.too_few_draws) : "null"},
      {"draws_per_chain", known ? integer(d.draws_per_chain) : "null"},
      {"interrupted", d.trace_known ? boolean(d.interrupted) : "null"},
      {"trace_gaps", d.trace_known ? gaps_list(d.gaps) : "null"},
      {"trend", object({{"z", known ? json_number(d.trend.z) : "null"},
                        {"flagged", known ? boolean(d.trend.flagged) : "null"},
                        {"climb", known ? json_number(d.trend.climb) : "null"},
                        {"threshold", json_number(kTrendThreshold)}})},
      {"founders", founders_object(s.founders, d)},
      {"iterations", setting(&LoggedSettings::iterations)},
      {"burnin", setting(&LoggedSettings::burn_in)},
      {"file_update", setting(&LoggedSettings::file_update)},
      {"chains", settings ? integer(settings->chains) : integer(static_cast<long long>(chains))},
      {"seed", seed},
      {"mode", json_string(settings ? settings->sampler_mode : "default")},  // kept for scripts that read it
      {"sampler_mode", json_string(settings ? settings->sampler_mode : "default")},
      {"run", run_object(r.run_record)},
      {"version", json_string(version)},
  };
  // Only these last two keys are optional: runs appears for a combined report, marker_table when a
  // table was found, whether or not it is used.
  if (combined) members.emplace_back("runs", runs_list(s.runs));
  if (!r.marker_table.empty()) members.emplace_back("marker_table", marker_table_object(r, s));
  return object(members) + "\n";
}

}  // namespace hapfine::report
