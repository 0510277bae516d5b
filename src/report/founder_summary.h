// What a founder-lineage run says about the disease chromosomes: how probably each unit
// descends from the main founder, how many chromosomes do, how many further lineages the
// samples hold, and which units group together in one. Every figure is computed from the
// tables' counts (never from their rounded probabilities), so that pooled runs stay exact.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/run_results.h"

namespace hapfine::report {

// The probability that the units of a pair share a lineage, at or above which the co-lineage
// matrix of the page shows them, and the most units it shows.
inline constexpr double kMatrixShare = 0.05;
inline constexpr std::size_t kMatrixUnits = 120;
// How many of the units least likely to descend from the main founder the summary names.
inline constexpr std::size_t kLeastLikelyShown = 5;

struct UnitEstimate {
  long long individual = 0;
  long long chromosome = 0;  // 1, or 2 ("both chromosomes") under genetic model 1
  long long main_founder = 0;
  long long samples = 0;
  double probability = 0;  // main_founder / samples
};

struct PairShare {
  long long a = 0;
  long long b = 0;
  long long together = 0;
  double share = 0;  // together / samples
};

// The posterior of a count read off its distribution: the mode (the smallest of equally
// frequent values), the mean, and the central 95% interval (the smallest values at which the
// distribution function reaches 0.025 and 0.975).
struct CountPosterior {
  long long mode = 0;
  double mean = 0;
  long long low = 0;
  long long high = 0;
};

struct LineageShare {
  long long singles = 0;
  long long clades = 0;
  long long samples = 0;
  double share = 0;
  long long lineages() const { return singles + clades; }
};

struct LineagePosterior {
  std::vector<LineageShare> distribution;  // as the table orders it: by lineages, then singles
  CountPosterior lineages;
  CountPosterior singles;
  CountPosterior clades;
};

enum class UnitKind {
  kChromosome,  // haplotype data: each disease chromosome
  kIndividual,  // genotypes under genetic model 0: each individual's disease chromosome
  kTwoRows,     // genotypes under genetic model 1: at least one / both of an individual's chromosomes
};

struct FounderSummary {
  double expected_lineages = 0;  // the prior's, from the log
  long long samples = 0;
  UnitKind kind = UnitKind::kChromosome;
  std::vector<UnitEstimate> units;  // in input order
  // Chromosomes (the genealogy's leaves, one per unit row) in the main founder's lineage:
  // the posterior mean number, and as a share of all.
  double main_chromosomes_mean = 0;
  double main_share_mean = 0;
  std::optional<LineagePosterior> lineages;  // without a lineage table, none
  std::vector<PairShare> pairs;              // as the table orders them
  bool pairs_known = false;
  std::vector<std::string> notes;  // the tables that are missing, and why
};

// Nothing unless the log says the run sampled founder lineages and the founder table was read.
std::optional<FounderSummary> summarise_founders(const RunResults& results);

CountPosterior count_posterior(const std::vector<std::pair<long long, long long>>& value_counts);

// The units of `pairs` that share a lineage with another in at least `min_share` of the
// samples, in an order that puts units that group together next to each other: single-linkage
// clustering on the shares. Pairs join clusters strongest first (equal shares in the table's
// order); on each join the two clusters are turned so that the pair's units meet where they
// are at an end, then laid end to end, the cluster of the pair's first unit first. Clusters
// come largest first, equal sizes by their smallest unit. At most `max_units`: those whose
// strongest share is greatest (equal ones by number).
std::vector<long long> co_lineage_order(const std::vector<PairShare>& pairs, double min_share, std::size_t max_units);

// The rows that stand for whole individuals or chromosomes: every row, but under genetic
// model 1 only the rows of "at least one chromosome".
std::vector<const UnitEstimate*> headline_units(const FounderSummary& f);
// At most `count` headline units, least probably from the main founder first.
std::vector<const UnitEstimate*> least_likely_units(const FounderSummary& f, std::size_t count);

// "chromosome 3", "individual 3".
std::string unit_label(const FounderSummary& f, long long individual);
// "chromosomes", "individuals".
std::string units_noun(const FounderSummary& f);

// The sentence for the answer at the top.
std::string founders_sentence(const FounderSummary& f);
// The lines of the plain-text summary; `rhat` is the R-hat of the trace's further lineages.
std::string founders_text(const FounderSummary& f, const std::string& rhat);

}  // namespace hapfine::report
