// The regraft move of the exploring sampler: a node other than the root drawn uniformly;
// its subtree cut with its parent p, p's other child taking p's place; a branch of what
// remains that reaches above the node's time chosen with weight exp(kRegraftWeight x markers
// shared with the node), p's new time uniform on that branch's stretch above the node; p's
// alleles re-drawn one marker at a time from their conditional distribution in the proposed
// genealogy (markers in increasing or decreasing order, with equal chances); accepted by the
// change of the likelihood and the genealogy's prior and the exact ratio of the reverse
// proposal to the forward one. The age, the location and the ancestral haplotype stay.
//
// The genealogy move changes the topology only where node times cross, one small step at a
// time, and each step leaves ancestors whose alleles were fitted to other children: a chain
// seldom regroups its chromosomes into the clusters another location would call for. Here
// a chromosome, or a whole cluster, moves in one step to the group it matches best.
#pragma once

#include <vector>

#include "genealogy/matrix.h"
#include "sampler/move.h"

namespace hapfine {

void regraft_move(ChainContext& ctx);

// How strongly the move prefers branches whose node shares the moved subtree's alleles
// around the mutation: the weight of a branch is exp(kRegraftWeight times the markers
// shared).
inline constexpr double kRegraftWeight = 1.0;

// Regraft moves per iteration (the exploring schedule's repeats): each moves one subtree,
// and chains that drifted apart within one mode with a single one came together with four
// (docs/explore-sampler.md).
inline constexpr int kRegraftsPerIteration = 4;

// The markers (from 1) at which rows a and b carry the same alleles without a break, counted
// outwards on both sides of the marker interval s (from the marker s to the right, from
// s - 1 to the left).
int markers_shared(const GenealogyMatrix& m, int a, int b, int s, int L);

// log(sum of exp(w)) without overflow; -inf when every value is.
double log_sum_exp(const std::vector<double>& w);

// The branches on which the move can join node v's subtree again: every branch of the
// genealogy with v's subtree and v's parent p cut out (p's other child s joined to p's
// parent) that reaches above v's time, as the node below it and the stretch of time between
// the later of that node's time and v's and the node's parent's time there (the age above
// the root). The same from the genealogy the move proposes: only p has moved.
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

}  // namespace hapfine
