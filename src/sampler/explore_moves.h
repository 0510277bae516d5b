// What the exploring sampler adds to the default one's moves: chains that start from
// genealogies built from their data, a move that carries the mutation to another marker
// interval together with the alleles it makes implausible, a move that joins a subtree
// beside the branch it matches best, and step sizes tuned during the burn-in. Each keeps
// the posterior of the default sampler: the start only shortens the climb, the jump and
// the regraft are Metropolis-Hastings moves with their exact proposal ratios, and the
// steps stop changing before the first sample is recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "genealogy/matrix.h"
#include "sampler/context.h"
#include "sampler/move.h"

namespace hapfine {

// Replaces chain c's starting genealogy by one built from its leaves: clusters of
// haplotypes merged in order of the length of the stretch they share around the chain's
// starting location, the merges given node times drawn from the prior (youngest first),
// each ancestor carrying the majority allele of the leaves below it, and, when the
// ancestral haplotype is sampled, the root's haplotype as the ancestral one. Every cached
// term of the chain is recomputed, at the chain's allele error rate. Draws only from the
// chain's own streams.
void build_data_genealogy(ChainContext& ctx);

// The share of the re-drawn alleles that the location jump draws uniformly rather than
// from a child: it keeps every allele reachable, and the move reversible.
inline constexpr double kJumpUniformShare = 0.1;

// The location jump: a new location drawn uniformly over the search interval; at the
// markers that bound the old and the new marker interval and every marker between them,
// each ancestor's allele re-drawn (youngest ancestors first) from those of its two
// children, and the ancestral haplotype's from the root's; accepted by the change of the
// likelihood, the ancestral haplotype's probability and the location prior, and the exact
// ratio of the reverse re-draw to the forward one.
void location_jump_move(ChainContext& ctx);

// The probability that the jump's re-draw gives `allele` at a locus with `alleles` alleles,
// from children carrying `first` and `second` (for the ancestral haplotype both are the
// root's allele).
double redraw_probability(int allele, int first, int second, int alleles);

// The markers (from 1) the jump re-draws between locations x and y: from the left bound of
// the leftmost of their two intervals to the right bound of the rightmost, within 1 .. L.
struct MarkerSpan {
  int first = 1;
  int last = 0;
};
MarkerSpan jump_span(double x, double y, const std::vector<double>& mapdist, int L);

// How strongly the regraft move prefers branches whose node shares the moved subtree's
// alleles around the mutation: the weight of a branch is exp(kRegraftWeight times the
// markers shared).
inline constexpr double kRegraftWeight = 1.0;

// Regraft moves per iteration. Each moves one subtree; with one per iteration chains (mostly
// of 80 chromosomes) still drifted apart within one mode on about one simulated data set in
// ten, and four bring most of those together for about 1.4 times the run time.
inline constexpr int kRegraftsPerIteration = 4;

// The markers (from 1) at which rows a and b carry the same alleles without a break, counted
// outwards on both sides of the marker interval s (from the marker s to the right, from
// s - 1 to the left).
int markers_shared(const GenealogyMatrix& m, int a, int b, int s, int L);

// log(sum of exp(w)) without overflow; -inf when every value is.
double log_sum_exp(const std::vector<double>& w);

// The branches on which the regraft move can join node v's subtree again: every branch of
// the genealogy with v's subtree and v's parent p cut out (p's other child s joined to p's
// parent) that reaches above v's time, as the node below it and the stretch of time
// between the later of that node's time and v's and the node's parent's time there (the
// age above the root). The same from the genealogy the move proposes: only p has moved.
struct RegraftBranch {
  int node = -1;
  double low = 0;
  double high = 0;
};
std::vector<RegraftBranch> regraft_branches(const GenealogyMatrix& m, int v, double age);

// Moves p, the parent of v (not the root), from above v and its sibling s to above v and w
// at time t: s takes p's place under p's parent, p takes w's place under w's parent, v keeps
// its slot under p and w takes s's; branch lengths follow. Joining v again above s at p's
// old time restores every column.
void regraft_subtree(GenealogyMatrix& m, int v, int w, double t, double age);

// The regraft move: a node other than the root drawn uniformly; its subtree cut with its
// parent p, p's other child taking p's place; a branch of what remains that reaches above
// the node's time chosen with weight exp(kRegraftWeight x markers shared with the node),
// p's new time uniform on that branch's stretch above the node; p's alleles re-drawn one
// marker at a time from their conditional distribution in the proposed genealogy (markers
// in increasing or decreasing order, with equal chances); accepted by the change of the
// likelihood and the genealogy's prior and the exact ratio of the reverse proposal to the
// forward one. The age, the location and the ancestral haplotype stay.
void regraft_move(ChainContext& ctx);

// The age alone: a reflected uniform step (the run's `age_step`), the node times kept, scored
// by the root's branch term and both priors. The exploring sampler's genealogy move then
// keeps the age.
void age_move(ChainContext& ctx);

// One multiplicative adjustment of a step size towards a target acceptance rate, within
// [lowest, highest]: larger when the rate observed is above the target.
double adapted_step(double step, double observed_rate, double target_rate, double lowest, double highest);

}  // namespace hapfine
