// The operations of the genealogy move. A ranked binary tree is determined by its in-order
// label sequence (first subtree, node, second subtree) and its node times: taking the
// internal nodes from youngest to oldest, each joins the two subtrees beside it. So the move
// exchanges children, reads the sequence, jitters the times, and rebuilds the tree.
#pragma once

#include <vector>

#include "genealogy/matrix.h"
#include "sampler/random.h"

namespace hapfine {

// Every row in turn draws one value and exchanges its two children when it exceeds 0.5.
void rotate_nodes(GenealogyMatrix& m, int n, RandomStream& rng);

// The in-order label sequence of the subtree below `node` (the root for the whole tree), on
// a matrix in label order; `sequence` receives `total` labels.
void getlabelorder(int node, int total, std::vector<int>& sequence, const GenealogyMatrix& m);

// Moves every positive node time by a uniform step in (-step, step), mirrored at 0 and
// folded back below the mutation age `age`.
void adjcoaltimes(GenealogyMatrix& m, int n, RandomStream& rng, double step, double age);

// The fold of a time into [0, age]: mirrored at 0, then reflected at `age` until inside.
double fold_time(double t, double age);

// Rebuilds parents, children and branch lengths of `target` (label order, new times) from
// the label sequence and `ordered`, a time-ordered copy of `target`. The sequence is
// consumed. `age` is the mutation age that goes with the times.
void reassignnodes(GenealogyMatrix& target, const GenealogyMatrix& ordered, std::vector<int>& sequence, double age);

}  // namespace hapfine
