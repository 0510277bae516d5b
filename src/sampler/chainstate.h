// Everything a run holds per chain (current genealogy and log terms, mutation location and
// age, ancestral haplotype, allele frequencies, sample traces, acceptance tallies,
// missing-data records, the moves' working storage) and the few values of the whole run.
// No two chains share anything that a move writes, so chains can advance independently.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/status.h"
#include "genealogy/matrix.h"
#include "genealogy/rearrange.h"
#include "input/parameters.h"
#include "tallies/haplotype_tallies.h"

namespace hapfine {

// The missing allele columns of one leaf: cc among the first L (the chromosome that carries
// the mutation), oc among the second haplotype's, their column indices in increasing order.
struct MissingRecord {
  int label = 0;
  int cc = 0;
  int oc = 0;
  std::vector<int> columns;
};

// The moves' working storage of one chain: proposals, saved values and orders that a move
// fills before it reads them.
struct MoveScratch {
  double newloglik = 0;
  std::vector<double> savedterms;
  std::vector<double> timescratch;
  std::vector<double> freqsave;
  std::vector<double> hapscratch;
  std::vector<int> happrop;
  std::vector<int> nodehap;
  std::vector<int> hapsave;
  int changed = 0;
  std::vector<int> nodeorder;
  // The genealogy move's time order of rows, which stands for a time-sorted copy of the
  // genealogy (only its order is ever read), and its other working storage.
  std::vector<int> sortorder;
  RearrangeScratch rearrange;
  // The exploring sampler's location jump: the ancestors it re-draws and their alleles before.
  std::vector<int> jump_ancestors;
  std::vector<int> jump_saved;
};

struct Chain {
  // The values the sampler updates besides the genealogy. They start as the parameter set's
  // starting values (read or drawn by the reader, the ancestral haplotype possibly set by
  // the initialisation) and are the chain's own from then on.
  double location = 0;     // mutation location
  double age = 0;          // mutation age
  double working_age = 0;  // the genealogy move's age: proposed, and current once accepted
  std::vector<int> root_haplotype;  // ancestral haplotype, L alleles
  FrequencyTable frequencies;
  GenealogyMatrix treemat;  // current genealogy, in label order between moves
  GenealogyMatrix propmat;  // the genealogy move's proposal
  double loglik = 0;
  std::vector<double> coaltimes;  // node times of treemat in ascending order
  double agelogprior = 0;
  double treelogprior = 0;
  double rootlogprob = 0;
  double locprior = 0;
  double bgloglik = 0;
  // The leaves' second haplotypes changed since bgloglik was computed; the allele-frequency
  // move recomputes it before comparing.
  bool bgloglik_stale = false;
  double otherhaplogprob = 0;
  std::vector<double> locsamples;  // one entry per sampling iteration
  std::vector<double> agesamples;
  std::int32_t treeaccepts = 0;
  std::int32_t locaccepts = 0;
  std::int32_t rootaccepts = 0;
  std::int32_t nodeaccepts = 0;
  std::int32_t freqaccepts = 0;
  std::int32_t jumpaccepts = 0;  // the exploring sampler's location jumps
  std::int64_t regraftaccepts = 0;  // and its regraft moves (several per iteration)
  std::int32_t ageaccepts = 0;   // the exploring sampler's age move
  double locsum = 0;
  double locsumsq = 0;
  std::vector<MissingRecord> missinglist;
  int rootlabel = 0;  // root of treemat after the genealogy move, for the ancestral move
  MoveScratch scratch;
};

// The log posterior that the sample file reports for a chain (the background term of the
// allele frequencies is not part of it), summed in this order.
inline double chain_log_posterior(const Chain& chain) {
  return chain.loglik + chain.otherhaplogprob + chain.treelogprior + chain.rootlogprob + chain.locprior +
         chain.agelogprior;
}

// Indices of the acceptance proportions in `props`.
enum Proportion { kTreeProp, kLocProp, kRootProp, kNodeProp, kFreqProp, kPropCount };

struct ChainState {
  std::vector<Chain> chains;
  std::array<std::vector<double>, kPropCount> props;
  HaplotypeTallies tallies;
  int maxallele = 0;  // largest allele label over all loci
  int hasmissing = 0;
  int flipcount = 1;  // allele-frequency proposals per iteration, set by the initialisation
  double psrf = 0;    // the loop's latest convergence statistic
  double age_step = 0;  // the exploring sampler's step of its age move
  // The exploring sampler's companions as the run left them: each chain's allele error
  // rates (its ladder without the chain's own 0), and the share of its exchanges accepted.
  std::vector<std::vector<double>> companion_rates;
  std::vector<double> swap_rates;
};

// Allocates the state of every chain with its initial values; fails when the memory can't
// be had.
Status allocate_chain_state(const RunInput& input, ChainState& state);

}  // namespace hapfine
