// The founder-lineage tables made into estimates and words, and the order of the co-lineage
// matrix.
#include "report/founder_summary.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "report/run_summary.h"

namespace hapfine::report {

namespace {

// Turns the founder, lineage and pair tables of a run into a FounderSummary, and that summary into
// the sentences and text lines of the report. summarise_founders is the entry: it checks that the
// log and founder table are there, then fills units, means, lineage posterior and pair shares from
// raw counts. The text functions read only the finished summary and choose their wording by its
// UnitKind, which is settled here from the logged settings. co_lineage_order stands apart: it
// takes pair shares and returns a display order, using Clusters to merge units.
UnitKind kind_of(const LoggedSettings& s) {
  if (!s.genotypes) return UnitKind::kChromosome;
  return s.genetic_model == 1 ? UnitKind::kTwoRows : UnitKind::kIndividual;
}

std::vector<UnitEstimate> unit_estimates(const std::vector<FounderUnit>& rows) {
  std::vector<UnitEstimate> units;
  for (const FounderUnit& row : rows) {
    units.push_back({row.individual, row.chromosome, row.main_founder, row.samples,
                     static_cast<double>(row.main_founder) / static_cast<double>(row.samples)});
  }
  return units;
}

LineagePosterior lineage_posterior(const std::vector<LineageCount>& counts, long long samples) {
  LineagePosterior p;
  // Several table rows can have the same lineage total but differ in singles and clades, so their
  // samples are added up under each of the three values. A posterior read from single rows would
  // split one value into several.
  std::map<long long, long long> lineages, singles, clades;
  for (const LineageCount& c : counts) {
    p.distribution.push_back({c.singles, c.clades, c.samples, static_cast<double>(c.samples) / samples});
    lineages[c.lineages()] += c.samples;
    singles[c.singles] += c.samples;
    clades[c.clades] += c.samples;
  }
  // count_posterior needs its values ascending and without repeats, which the map's key order
  // gives.
  const auto posterior = [](const std::map<long long, long long>& m) {
    return count_posterior(std::vector<std::pair<long long, long long>>(m.begin(), m.end()));
  };
  p.lineages = posterior(lineages);
  p.singles = posterior(singles);
  p.clades = posterior(clades);
  return p;
}

std::string percent_text(double share) {
  return number_text(share * 100) + "%";
}

std::string interval_text(const CountPosterior& c) {
  return std::to_string(c.low) + " to " + std::to_string(c.high);
}

std::string count_line(const CountPosterior& c) {
  return "mode " + std::to_string(c.mode) + ", mean " + number_text(c.mean) + ", 95% interval " + interval_text(c);
}

long long at_least_half(const std::vector<const UnitEstimate*>& units) {
  return std::count_if(units.begin(), units.end(), [](const UnitEstimate* u) { return u->probability >= 0.5; });
}

// An empty whole prints as 0% instead of dividing by zero; 3 of 4 gives a share of 0.75, shown as
// a percentage in brackets.
std::string share_of(long long part, std::size_t whole) {
  return std::to_string(part) + " of " + std::to_string(whole) + " (" +
         percent_text(whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0) + ")";
}

// Union of clusters for the co-lineage order.
struct Clusters {
  std::map<long long, std::size_t> of;         // unit -> cluster
  std::vector<std::vector<long long>> member;  // empty once merged away

  // Returns an index into member, not a reference, because a later push_back can move the inner
  // vectors. Indices stay valid since merged clusters are emptied, not erased.
  std::size_t find_or_add(long long unit) {
    const auto found = of.find(unit);
    if (found != of.end()) return found->second;
    of[unit] = member.size();
    member.push_back({unit});
    return member.size() - 1;
  }

  // Joins b's cluster onto a's, the two units meeting where they stand at an end.
  void join(long long a, long long b) {
    const std::size_t ca = find_or_add(a);
    const std::size_t cb = find_or_add(b);
    if (ca == cb) return;
    // Both lookups must come before these references are taken, as either may grow member and
    // leave a reference dangling.
    std::vector<long long>& left = member[ca];
    std::vector<long long>& right = member[cb];
    if (left.size() > 1 && left.front() == a) std::reverse(left.begin(), left.end());
    if (right.size() > 1 && right.back() == b) std::reverse(right.begin(), right.end());
    // The units are pointed at their new cluster while right still lists them; clearing it first
    // would leave them mapped to an empty slot.
    for (const long long unit : right) of[unit] = ca;
    left.insert(left.end(), right.begin(), right.end());
    right.clear();
  }
};

}  // namespace

// Expects distinct values in ascending order: the tie rule for the mode and the running count for
// the interval both depend on it. With counts 1, 97 and 2 for the values 0, 1 and 2, the mode is
// 1, the mean 1.01, and the interval 1 to 1, because the running share goes from 0.01 straight to
// 0.98.
CountPosterior count_posterior(const std::vector<std::pair<long long, long long>>& value_counts) {
  CountPosterior c;
  long long total = 0;
  long long best = -1;
  double sum = 0;
  for (const auto& [value, count] : value_counts) {
    total += count;
    sum += static_cast<double>(value) * static_cast<double>(count);
    // The strict comparison keeps the earlier, smaller value when counts are equal.
    if (count > best) best = count, c.mode = value;
  }
  // With no samples the result keeps its zeros, and the divisions below are not reached.
  if (total == 0) return c;
  c.mean = sum / static_cast<double>(total);
  // The distribution function reaches 0.025 where the running count reaches 2.5% of the total.
  long long running = 0;
  bool low_found = false;
  for (const auto& [value, count] : value_counts) {
    running += count;
    const double reached = static_cast<double>(running) / static_cast<double>(total);
    // Both bounds are tested in the same pass, since one frequent value can cross 0.025 and 0.975
    // at once. The flag holds low at the first value that qualifies.
    if (!low_found && reached >= 0.025) c.low = value, low_found = true;
    if (reached >= 0.975) {
      c.high = value;
      break;
    }
  }
  return c;
}

std::optional<FounderSummary> summarise_founders(const RunResults& r) {
  if (!r.log.data || !r.log.data->settings.founders) return std::nullopt;
  if (!r.founder_units.data || r.founder_units.data->empty()) return std::nullopt;
  const LoggedSettings& s = r.log.data->settings;
  FounderSummary f;
  f.expected_lineages = s.expected_lineages;
  f.kind = kind_of(s);
  f.units = unit_estimates(*r.founder_units.data);
  // The first row's sample count becomes the divisor for the lineage and pair shares too. The
  // check for an empty table above is what makes front() valid, and the division by units.size()
  // below.
  f.samples = f.units.front().samples;
  double main = 0;
  // Adding probabilities gives an expected count. An individual with 0.9 for at least one and 0.4
  // for both contributes 1.3 chromosomes over two rows, a share of 0.65.
  for (const UnitEstimate& u : f.units) main += u.probability;
  // Every row stands for one chromosome of the genealogy: under genetic model 1 "at least one"
  // and "both" add up to the expected number of the individual's two that descend.
  f.main_chromosomes_mean = main;
  f.main_share_mean = main / static_cast<double>(f.units.size());
  if (r.lineage_counts.data) f.lineages = lineage_posterior(*r.lineage_counts.data, f.samples);
  if (r.pair_counts.data) {
    // Set even when the table has no rows, so that founders_text can tell "no pair was ever
    // together" from "no pair table" and still prints its line.
    f.pairs_known = true;
    for (const PairCount& p : *r.pair_counts.data) {
      f.pairs.push_back({p.a, p.b, p.together, static_cast<double>(p.together) / static_cast<double>(f.samples)});
    }
  }
  for (const std::string* note : {&r.lineage_counts.note, &r.pair_counts.note}) {
    if (!note->empty()) f.notes.push_back(*note);
  }
  return f;
}

std::vector<long long> co_lineage_order(const std::vector<PairShare>& pairs, double min_share, std::size_t max_units) {
  // Holds each unit's greatest share among the pairs that reach min_share. A unit without such a
  // pair never enters the map and so is absent from the order.
  std::map<long long, double> strongest;
  for (const PairShare& p : pairs) {
    if (p.share < min_share) continue;
    for (const long long unit : {p.a, p.b}) strongest[unit] = std::max(strongest[unit], p.share);
  }
  std::vector<std::pair<long long, double>> ranked(strongest.begin(), strongest.end());
  // The map lists units by number and the sort is stable, so at the max_units cut equal shares
  // favour the lower number.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
  if (ranked.size() > max_units) ranked.resize(max_units);
  std::map<long long, bool> kept;
  for (const auto& [unit, share] : ranked) kept[unit] = true;

  std::vector<const PairShare*> edges;
  for (const PairShare& p : pairs) {
    // Both units must have survived the cut, or join would bring a dropped unit back through
    // find_or_add.
    if (p.share >= min_share && kept.count(p.a) && kept.count(p.b)) edges.push_back(&p);
  }
  std::stable_sort(edges.begin(), edges.end(), [](const PairShare* x, const PairShare* y) { return x->share > y->share; });
  Clusters clusters;
  for (const auto& [unit, yes] : kept) clusters.find_or_add(unit);  // units whose pairs were all cut stand alone
  for (const PairShare* e : edges) clusters.join(e->a, e->b);

  // These pointers reach into clusters.member, which must not change from here on.
  std::vector<const std::vector<long long>*> groups;
  for (const auto& m : clusters.member) {
    if (!m.empty()) groups.push_back(&m);
  }
  const auto smallest = [](const std::vector<long long>* g) { return *std::min_element(g->begin(), g->end()); };
  // Each unit is in exactly one cluster, so the smallest units of two groups differ and the order
  // is fully determined.
  std::stable_sort(groups.begin(), groups.end(), [&](const auto* x, const auto* y) {
    if (x->size() != y->size()) return x->size() > y->size();
    return smallest(x) < smallest(y);
  });
  std::vector<long long> order;
  for (const auto* g : groups) order.insert(order.end(), g->begin(), g->end());
  return order;
}

// Under genetic model 1 an individual has two rows, and counting both would list it twice; the row
// with chromosome 1 speaks for it. The pointers refer to f.units and last only as long as that
// vector is left unchanged.
std::vector<const UnitEstimate*> headline_units(const FounderSummary& f) {
  std::vector<const UnitEstimate*> units;
  for (const UnitEstimate& u : f.units) {
    if (f.kind != UnitKind::kTwoRows || u.chromosome == 1) units.push_back(&u);
  }
  return units;
}

std::vector<const UnitEstimate*> least_likely_units(const FounderSummary& f, std::size_t count) {
  std::vector<const UnitEstimate*> units = headline_units(f);
  // Compares the integer counts instead of the quotients; the stable sort leaves equal counts in
  // input order.
  std::stable_sort(units.begin(), units.end(),
                   [](const UnitEstimate* a, const UnitEstimate* b) { return a->main_founder < b->main_founder; });
  if (units.size() > count) units.resize(count);
  return units;
}

std::string unit_label(const FounderSummary& f, long long individual) {
  return (f.kind == UnitKind::kChromosome ? "chromosome " : "individual ") + std::to_string(individual);
}

std::string units_noun(const FounderSummary& f) {
  return f.kind == UnitKind::kChromosome ? "disease chromosomes" : "individuals";
}

std::string founders_sentence(const FounderSummary& f) {
  const std::vector<const UnitEstimate*> units = headline_units(f);
  std::string text = "Founder lineages: " + std::to_string(at_least_half(units)) + " of the " +
                     std::to_string(units.size()) + " " + units_noun(f) +
                     (f.kind == UnitKind::kTwoRows ? " carry at least one chromosome that descends"
                                                   : " descend") +
                     " from the main founder with a probability of 0.5 or more; on average " +
                     percent_text(f.main_share_mean) + " of the disease chromosomes lie in the main founder's lineage";
  if (f.lineages) {
    text += ", beside " + number_text(f.lineages->lineages.mean) + " further lineages (posterior mean)";
  }
  return text + ".";
}

std::string founders_text(const FounderSummary& f, const std::string& rhat) {
  const std::vector<const UnitEstimate*> units = headline_units(f);
  std::string text = "Founder lineages (expected a priori " + number_text(f.expected_lineages) + "; " +
                     std::to_string(f.samples) + " samples)\n";
  if (f.kind == UnitKind::kTwoRows) {
    // headline_units leaves out the rows for both chromosomes, so they are gathered here to be
    // counted against their own total.
    std::vector<const UnitEstimate*> both;
    for (const UnitEstimate& u : f.units) {
      if (u.chromosome == 2) both.push_back(&u);
    }
    text += "  individuals with at least one chromosome from the main founder, probability 0.5 or more: " +
            share_of(at_least_half(units), units.size()) + "\n";
    text += "  individuals with both chromosomes from the main founder, probability 0.5 or more: " +
            share_of(at_least_half(both), both.size()) + "\n";
  } else {
    text += "  " + units_noun(f) + " from the main founder with probability 0.5 or more: " +
            share_of(at_least_half(units), units.size()) + "\n";
  }
  // The total is the number of rows, not of headline units: under genetic model 1 it counts two
  // chromosomes for each individual with both rows.
  text += "  chromosomes in the main founder's lineage: posterior mean " + number_text(f.main_chromosomes_mean) +
          " of " + std::to_string(f.units.size()) + " (" + percent_text(f.main_share_mean) + ")\n";
  if (f.lineages) {
    text += "  further lineages holding chromosomes: " + count_line(f.lineages->lineages) + "; R-hat " + rhat + "\n";
    text += "    singles (one chromosome each: sporadic): " + count_line(f.lineages->singles) + "\n";
    text += "    clades (two or more chromosomes: further founders): " + count_line(f.lineages->clades) + "\n";
  }
  text += "  least likely from the main founder:";
  const std::vector<const UnitEstimate*> least = least_likely_units(f, kLeastLikelyShown);
  for (std::size_t k = 0; k < least.size(); ++k) {
    text += std::string(k > 0 ? "," : "") + " " + unit_label(f, least[k]->individual) + " (" +
            number_text(least[k]->probability) + ")";
  }
  text += "\n";
  if (f.pairs_known) {
    long long strong = 0;
    for (const PairShare& p : f.pairs) strong += p.share >= 0.5 ? 1 : 0;
    text += "  pairs in one further lineage in half the samples or more: " + std::to_string(strong) + " (of " +
            std::to_string(f.pairs.size()) + " pairs ever together)\n";
  }
  return text;
}

}  // namespace hapfine::report
