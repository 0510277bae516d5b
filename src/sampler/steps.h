// The step sizes of the moves, keyed by the move: the input's adjustment levels to begin
// with. The run owns them; the samplers settle them before any chain moves, the exploring
// sampler tunes some between blocks of its burn-in, and the moves only read them.
#pragma once

#include <array>

#include "base/text_output.h"
#include "input/parameters.h"
#include "sampler/move_id.h"

namespace hapfine {

struct StepSizes {
  std::array<double, kMoveCount> of{};  // 0 for a move that takes no step

  double operator[](MoveId move) const { return of[static_cast<std::size_t>(move)]; }
  double& operator[](MoveId move) { return of[static_cast<std::size_t>(move)]; }
};

// The genealogy's node-time step, the location's, the re-draw probabilities of the
// ancestral and internal haplotypes and the allele frequencies' step, as the input gives
// them; the exploring sampler's age move starts from the genealogy's step.
StepSizes input_steps(const ParameterSet& p);

// Before any chain moves: a location step wider than the interval searched is narrowed to
// it, with a message on the screen, and a frequency step above 1 becomes 1. True when the
// location step was narrowed.
bool settle_steps(StepSizes& steps, const ParameterSet& p, TextOut& screen);

}  // namespace hapfine
