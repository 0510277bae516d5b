// A chain in three parts: its state (what the moves change, and what an exchange between
// companion chains carries from one place of a ladder to the other), its record of the run
// (sample traces, move tallies, the sums of the convergence statistic: they stay with the
// place), and the moves' scratch space. The few values of the whole run come after.
// No two chains share anything that a move writes, so chains can advance independently.
#pragma once

#include <cstdint>
#include <vector>

#include "base/status.h"
#include "genealogy/matrix.h"
#include "genealogy/rearrange.h"
#include "input/parameters.h"
#include "likelihood/haplotype_likelihood.h"
#include "sampler/conditions.h"
#include "sampler/lineage_tally.h"
#include "sampler/move_id.h"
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

// What the sampler updates. The location, age, ancestral haplotype and frequencies start
// as the parameter set's starting values (read or drawn by the reader, the ancestral
// haplotype possibly set by the initialisation) and are the chain's own from then on.
struct ChainState {
  double location = 0;              // mutation location
  double age = 0;                   // mutation age
  double working_age = 0;           // the genealogy move's age: proposed, and current once accepted
  std::vector<int> root_haplotype;  // ancestral haplotype, L alleles
  FrequencyTable frequencies;
  GenealogyMatrix treemat;  // current genealogy, in label order between moves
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
  std::vector<MissingRecord> missinglist;
  int rootlabel = 0;  // root of treemat after the genealogy move, for the ancestral move
  // With founder lineages (--founders): each node's mark by label, 1 when it starts a further
  // founder lineage (never the root's), and the marks' log prior. Empty and 0 without them.
  std::vector<std::uint8_t> lineage_marks;
  double founderlogprior = 0;
  // The reported unit each leaf stands for, by label (the input's chromosome or individual,
  // from 0; -1 for an ancestor). Leaves are placed on the data in an order each chain
  // shuffles, so it goes with the state.
  std::vector<int> leaf_unit;
};

inline LineageMarks marks_of(const ChainState& chain) { return chain.lineage_marks; }

// The log posterior that the sample file reports for a chain (the background term of the
// allele frequencies is not part of it), summed in this order; the marks' prior last, only
// when the chain has marks.
inline double chain_log_posterior(const ChainState& chain) {
  double sum = chain.loglik + chain.otherhaplogprob + chain.treelogprior + chain.rootlogprob + chain.locprior +
               chain.agelogprior;
  if (!chain.lineage_marks.empty()) sum += chain.founderlogprior;
  return sum;
}

// What a chain records of its run.
struct ChainRecord {
  std::vector<double> locsamples;  // one entry per sampling iteration
  std::vector<double> agesamples;
  MoveTallies tallies;
  // The chain's sum and sum of squares of its locations at iterations 1 .. i, for the
  // convergence statistic.
  double locsum = 0;
  double locsumsq = 0;
  // With founder lineages: what the chain's genealogies said of them at the sampling
  // phase's sample-file iterations.
  LineageTally lineages;

  // The samples of sampling iteration `i` of a run with `burnin` burn-in iterations (none in
  // the burn-in). An age or a location that the run does not sample keeps its 0.
  void record_age(int i, int burnin, double age) {
    if (i >= burnin) agesamples[i - burnin] = age;
  }
  void record_location(int i, int burnin, double location) {
    if (i >= burnin) locsamples[i - burnin] = location;
  }
  void add_location_sums(double location) {
    locsum += location;
    locsumsq += location * location;
  }
};

// The moves' working storage of one chain: proposals, saved values and orders that a move
// fills before it reads them, so that it never has to travel with the state.
struct MoveScratch {
  GenealogyMatrix propmat;  // the genealogy move's proposal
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
  ChainState state;
  ChainRecord record;
  MoveScratch scratch;
};

// The chains whose draws a run records, and what belongs to the whole run.
struct RunState {
  std::vector<Chain> chains;
  HaplotypeTallies tallies;
  bool has_missing = false;  // the data hold missing alleles: the missing-allele move runs
  double psrf = 0;           // the loop's latest convergence statistic (0 in the lines before the first)
  bool psrf_computed = false;  // whether `psrf` is one yet, for a watcher that shows it
};

// Allocates the state of every chain with its initial values; fails when the memory can't
// be had.
Status allocate_run_state(const RunInput& input, const RunConditions& conditions, RunState& state);

}  // namespace hapfine
