// The schedules of the two samplers.
#include "sampler/schedule.h"

#include "sampler/explore_moves.h"
#include "sampler/moves.h"

namespace hapfine {

namespace {

// The default sampler's iteration.
// clang-format off
constexpr ScheduleRow kDefaultRows[] = {
//   move                         function                    runs when                        repeats
    {MoveId::kFrequencies,        frequency_move,             &MovesOn::frequencies,           1},
    {MoveId::kMissingAlleles,     missing_allele_move,        &MovesOn::missing_alleles,       1},
    {MoveId::kGenealogy,          genealogy_move,             &MovesOn::always,                1},
    {MoveId::kLocation,           location_move,              &MovesOn::location,              1},
    {MoveId::kAncestral,          ancestral_move,             &MovesOn::ancestral,             1},
    {MoveId::kInternalNodes,      internal_node_move,         &MovesOn::always,                1},
    {MoveId::kPhase,              phase_move,                 &MovesOn::phase,                 1},
};
// clang-format on

// The default moves in the default order, with the exploring sampler's own among them: the
// age moved apart from the node times, the regraft moves after the genealogy's, and the
// location jump just before the location move.
// clang-format off
constexpr ScheduleRow kExploreRows[] = {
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

std::span<const ScheduleRow> default_schedule() {
  return kDefaultRows;
}
std::span<const ScheduleRow> explore_schedule() {
  return kExploreRows;
}

void run_schedule(std::span<const ScheduleRow> schedule, const MovesOn& on, ChainContext& ctx,
                  const AfterMove& after_each) {
  for (const ScheduleRow& row : schedule) {
    if (!(on.*row.runs)) continue;
    for (int k = 0; k < row.repeats; ++k) row.make(ctx);
    if (after_each) after_each(move_name(row.move));
  }
}

void run_recorded_iteration(std::span<const ScheduleRow> schedule, const MovesOn& on, ChainContext& ctx,
                            ChainRecord& record, int i, const AfterMove& after_each) {
  const ParameterSet& p = ctx.pset();
  if (ctx.run.age_sampled) record.record_age(i, p.burnin, ctx.chain.age);
  run_schedule(schedule, on, ctx, after_each);
  if (p.iterloc != 0) record.record_location(i, p.burnin, ctx.chain.location);
}

}  // namespace hapfine
