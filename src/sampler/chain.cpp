// Allocation of the chains.
#include "sampler/chain.h"

#include <new>

namespace hapfine {

namespace {

void allocate(const RunInput& input, const RunConditions& conditions, RunState& state) {
  const ParameterSet& p = input.pset;
  const MatrixShape shape = matrix_shape(p);
  const int rows = shape.rows();
  const int L = p.nloci;

  state.chains.clear();
  state.chains.resize(p.nchains);
  for (Chain& chain : state.chains) {
    chain.state.treemat = GenealogyMatrix(shape);
    chain.state.coaltimes.assign(rows, 0.0);
    chain.state.leaf_unit.assign(rows, -1);
    if (conditions.founders.on) chain.state.lineage_marks.assign(rows, 0);
    chain.record.locsamples.assign(p.iterations, 0.0);
    chain.record.agesamples.assign(p.iterations, 0.0);
    MoveScratch& s = chain.scratch;
    s.propmat = GenealogyMatrix(shape);
    s.savedterms.assign(rows + 1, 0.0);  // the last entry keeps the terms' magnitude
    s.timescratch.assign(rows, 0.0);
    s.freqsave.assign(conditions.maxallele + 1, 0.0);
    s.hapscratch.assign(2 * L, -1.0);
    s.happrop.assign(L, 0);
    s.nodehap.assign(L, 0);
    s.hapsave.assign(L, 0);
    s.nodeorder.assign(rows, 0);
    s.sortorder.assign(rows, 0);
  }
  state.tallies = HaplotypeTallies(shape, p.storehaps != 0, p.storeindhaps == 1);
}

}  // namespace

Status allocate_run_state(const RunInput& input, const RunConditions& conditions, RunState& state) {
  // The one place where the program meets an allocation failure: turned into a message
  // here, it never travels further.
  try {
    allocate(input, conditions, state);
  } catch (const std::bad_alloc&) {
    state = RunState();
    return Status::error(kExitFailure, "There is not enough memory for the chains of this run.");
  }
  return Status::ok();
}

}  // namespace hapfine
