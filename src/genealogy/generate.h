// A chain's first genealogy: node times under the growth model (or just below the mutation
// age for a star genealogy), a random ranked topology, branch lengths, a starting ancestral
// haplotype and the allele states of the ancestors (and, when simulating, of the leaves),
// inherited around the mutation up to the nearest crossover on each branch.
#pragma once

#include <vector>

#include "base/random.h"
#include "genealogy/matrix.h"
#include "input/parameters.h"

namespace hapfine {

// Fills a matrix in its initial state with chain c's first genealogy, leaving it in label
// order. May set roothap of every chain and simloc.
void generatetree(RandomStream& rng, ShuffleStream& shuffle, GenealogyMatrix& m, int c, ParameterSet& pset,
                  const std::vector<int>& maxall);

// The n - 1 node times of a genealogy with mutation age T, in ascending order.
std::vector<double> draw_node_times(RandomStream& rng, const ParameterSet& pset, double T);

// The first allele a in 1 .. maxall whose cumulative frequency at `locus` reaches u, or
// `fallback` when none does.
int allele_from_frequencies(double u, const FrequencyTable& f, int locus, int maxall, int fallback);

}  // namespace hapfine
