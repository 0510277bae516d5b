// The schedule of an iteration.
#include "sampler/schedule.h"

#include "sampler/moves.h"

namespace hapfine {

namespace {

// The default sampler's moves run in the order of the rows that are always on or follow the
// input's switches; the exploring sampler's own come among them: the age moved apart from
// the node times (with the genealogy move that keeps the age in place of the one that moves
// it), the regraft moves after the genealogy's, the location jump just before the location
// move, and the founder-lineage move after the internal nodes'.
// clang-format off
constexpr ScheduleRow kRows[] = {
//   move                         function                    runs when                        repeats
    {MoveId::kFrequencies,        frequency_move,             &MovesOn::frequencies,           1},
    {MoveId::kMissingAlleles,     missing_allele_move,        &MovesOn::missing_alleles,       1},
    {MoveId::kGenealogy,          genealogy_move,             &MovesOn::genealogy_with_age,    1},
    {MoveId::kGenealogy,          genealogy_move_keeping_age, &MovesOn::age_apart,             1},
    {MoveId::kAge,                age_move,                   &MovesOn::age_apart,             1},
    {MoveId::kRegraft,            regraft_move,               &MovesOn::regraft,               kRegraftsPerIteration},
    {MoveId::kLocationJump,       location_jump_move,         &MovesOn::location_jump,         1},
    {MoveId::kLocation,           location_move,              &MovesOn::location,              1},
    {MoveId::kAncestral,          ancestral_move,             &MovesOn::ancestral,             1},
    {MoveId::kInternalNodes,      internal_node_move,         &MovesOn::always,                1},
    {MoveId::kFounderLineages,    founder_lineage_move,       &MovesOn::founder_lineages,      1},
    {MoveId::kPhase,              phase_move,                 &MovesOn::phase,                 1},
};
// clang-format on

}  // namespace

MovesOn moves_on(const ParameterSet& p, bool has_missing) {
  MovesOn on;
  on.frequencies = p.iterfreq != 0;
  on.missing_alleles = has_missing;
  on.location = p.iterloc != 0;
  on.ancestral = p.iterancestral != 0;
  on.phase = p.genotypes != 0;
  return on;
}

std::span<const ScheduleRow> schedule_rows() {
  return kRows;
}

int schedule_repeats(MoveId move) {
  for (const ScheduleRow& row : kRows) {
    if (row.move == move) return row.repeats;
  }
  return 0;
}

void run_schedule(const MovesOn& on, ChainContext& ctx, const AfterMove& after_each) {
  for (const ScheduleRow& row : kRows) {
    if (!(on.*row.runs)) continue;
    for (int k = 0; k < row.repeats; ++k) row.make(ctx);
    if (after_each) after_each(move_name(row.move));
  }
}

void run_recorded_iteration(const MovesOn& on, ChainContext& ctx, ChainRecord& record, int i,
                            const AfterMove& after_each) {
  const ParameterSet& p = ctx.pset();
  if (ctx.run.age_sampled) record.record_age(i, p.burnin, ctx.chain.age);
  run_schedule(on, ctx, after_each);
  if (p.iterloc != 0) record.record_location(i, p.burnin, ctx.chain.location);
}

}  // namespace hapfine
