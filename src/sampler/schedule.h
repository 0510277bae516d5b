// The schedule: the moves of one iteration of a chain, in their order, as a table of rows
// (schedule.cpp). Each row names a move, the switch that says whether the run makes it, and
// how many times in a row it is made. Both samplers run the one table: the default sampler
// with the exploring sampler's own moves switched off, the exploring sampler with them on.
// A new move takes one row there.
#pragma once

#include <functional>
#include <span>

#include "input/parameters.h"
#include "sampler/chain.h"
#include "sampler/move.h"
#include "sampler/move_id.h"

namespace hapfine {

// Which of the schedule's rows a run makes, decided once before the chains move.
struct MovesOn {
  bool always = true;
  bool frequencies = false;
  bool missing_alleles = false;
  bool genealogy_with_age = true;  // the genealogy move proposes the age with the node times
  bool age_apart = false;          // the age has a move of its own, and the genealogy move keeps it
  bool regraft = false;
  bool location_jump = false;
  bool location = false;
  bool ancestral = false;
  bool phase = false;
  bool founder_lineages = false;  // --founders: the exploring sampler's founder-lineage move
};

// The default sampler's switches for a run: every move whose part of the model the input
// samples; none of the exploring sampler's own (explore/explore_sampler.h has its switches).
MovesOn moves_on(const ParameterSet& p, bool has_missing);

struct ScheduleRow {
  MoveId move;
  MoveFunction make;
  bool MovesOn::*runs;
  int repeats;
};

std::span<const ScheduleRow> schedule_rows();

// How many times an iteration makes the move (when it runs); 0 for a move the schedule
// does not name.
int schedule_repeats(MoveId move);

// Called with the move's name after each row that ran (the auditing tests listen).
using AfterMove = std::function<void(const char* move)>;

// The rows that are on, in order, each made `repeats` times on the chain.
void run_schedule(const MovesOn& on, ChainContext& ctx, const AfterMove& after_each = {});

// Iteration i of a chain whose draws the run records: the schedule's moves between the age
// sample, taken first, and the location sample, taken after them. The age sample is thus
// the age before the iteration's genealogy or age move (no move before them changes the
// age), the location sample the location after the location moves (none after them changes
// it). An age or a location the run does not sample is not recorded.
void run_recorded_iteration(const MovesOn& on, ChainContext& ctx, ChainRecord& record, int i,
                            const AfterMove& after_each = {});

}  // namespace hapfine
