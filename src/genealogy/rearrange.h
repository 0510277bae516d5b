// The operations of the genealogy move. A ranked binary tree is determined by its in-order
// label sequence (first subtree, node, second subtree) and its node times: taking the
// internal nodes from youngest to oldest, each joins the two subtrees beside it. So the move
// exchanges children, reads the sequence, jitters the times, and rebuilds the tree.
#pragma once

#include <vector>

#include "base/random.h"
#include "genealogy/matrix.h"

namespace hapfine {

// Working storage of the genealogy move, reused from one move to the next.
struct RearrangeScratch {
  std::vector<int> stack;  // the in-order walk
  std::vector<int> left;   // the label sequence as a linked list
  std::vector<int> right;
};

// The rows of `m` in the order that sorting the matrix on its time column would leave them
// (order[i] is the row that would stand at position i): the same quicksort exchanges,
// applied to row numbers instead of whole rows.
void time_order(const GenealogyMatrix& m, std::vector<int>& order);

// The same order where the genealogy move reads it: positions n .. 2n - 2 (the internal
// nodes from youngest to oldest) are exactly those of time_order; the leaves fill 0 .. n - 1
// in an unspecified order. When the internal times are positive and distinct any sort
// gives those positions, so a plain sort of the internal nodes does; otherwise the
// quicksort's own exchanges decide.
void internal_time_order(const GenealogyMatrix& m, std::vector<int>& order);

// The row that stands last in time_order: the oldest node when its time is unique.
int last_in_time_order(const GenealogyMatrix& m, std::vector<int>& scratch);

// Every row in turn draws one value and exchanges its two children when it exceeds 0.5.
void rotate_nodes(GenealogyMatrix& m, int n, RandomStream& rng);

// The in-order label sequence of the subtree below `node` (the root for the whole tree), on
// a matrix in label order; `sequence` receives `total` labels.
void getlabelorder(int node, int total, std::vector<int>& sequence, const GenealogyMatrix& m,
                   RearrangeScratch& scratch);

// Moves every positive node time by a uniform step in (-step, step), mirrored at 0 and
// folded back below the mutation age `age`.
void adjcoaltimes(GenealogyMatrix& m, int n, RandomStream& rng, double step, double age);

// The fold of a time into [0, age]: mirrored at 0, then reflected at `age` until inside.
double fold_time(double t, double age);

// How many points within `step` of `from` the fold into [0, age] takes to `to`: the images
// to + 2k age and -to + 2k age in the open interval (from - step, from + step). A time's
// proposal density under adjcoaltimes is this count over 2 step, so the ratio of a reverse
// and a forward count is the proposal's correction when the bound changes with the move.
double fold_images(double to, double from, double age, double step);

// Rebuilds parents, children and branch lengths of `target` (label order, new times) from
// the label sequence and `by_time`, target's labels in time order (time_order of target).
// The sequence is consumed. `age` is the mutation age that goes with the times.
void reassignnodes(GenealogyMatrix& target, const std::vector<int>& by_time, std::vector<int>& sequence, double age,
                   RearrangeScratch& scratch);

}  // namespace hapfine
