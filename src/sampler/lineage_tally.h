// What a chain's genealogies say of its founder lineages (--founders), and the three tables
// a run writes of them. In one genealogy a chromosome (a leaf) descends from the main founder
// when no node on its path to the root, itself included, is marked; otherwise its further
// lineage is its nearest marked ancestor-or-self. A further lineage holds the leaves whose
// lineage it is; one that holds none does not count, one that holds a single leaf is a single
// (a sporadic chromosome), one that holds more a clade (a further founder's descendants).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "genealogy/matrix.h"
#include "input/parameters.h"
#include "likelihood/haplotype_likelihood.h"

namespace hapfine {

// The units the tables report. With haplotypes each disease chromosome is an individual of
// one chromosome; with genotypes under genetic model 0 each individual (its carrier
// chromosome is the leaf); under genetic model 1 each individual has two leaves and two rows:
// chromosome 1 for "at least one of its chromosomes descends from the main founder",
// chromosome 2 for "both do".
struct LineageUnits {
  int individuals = 0;
  int chromosomes = 1;  // rows per individual
  int rows() const { return individuals * chromosomes; }
};
LineageUnits lineage_units(const ParameterSet& p);

// Further lineages of one genealogy that hold at least one leaf.
struct LineageCount {
  int singles = 0;
  int clades = 0;
  int total() const { return singles + clades; }
};

// For every row of `m` (label order): the row of its nearest marked ancestor-or-self, -1 for
// a node that descends from the main founder.
void nearest_marked(const GenealogyMatrix& m, LineageMarks marks, std::vector<int>& lineage);

LineageCount count_lineages(const GenealogyMatrix& m, LineageMarks marks);

// Counts over the samples of one chain.
struct LineageTally {
  std::int64_t samples = 0;
  // Per row of the founders table (individual i's chromosome c at i * chromosomes + c): the
  // samples in which it descends from the main founder.
  std::vector<std::int64_t> main_founder;
  std::map<std::pair<int, int>, std::int64_t> counts;  // (singles, clades) -> samples
  // (a, b), individuals from 0 with a < b -> samples in which they shared a further lineage
  // (under genetic model 1: any of their chromosomes did).
  std::map<std::pair<int, int>, std::int64_t> pairs;
};

// One more sample: the genealogy `m` with its marks, its leaves standing for the units
// `leaf_unit` names (by label).
void tally_lineages(const GenealogyMatrix& m, LineageMarks marks, const std::vector<int>& leaf_unit,
                    const LineageUnits& units, LineageTally& tally);

// The tables of INPUTFILE.founders.tsv, .lineages.tsv and .pairs.tsv, tab-separated, each a
// header line and then its rows, pooled over `chains`. Without samples they hold only their
// headers.
std::string founders_table(const std::vector<const LineageTally*>& chains, const LineageUnits& units);
std::string lineages_table(const std::vector<const LineageTally*>& chains);
std::string pairs_table(const std::vector<const LineageTally*>& chains);

}  // namespace hapfine
