// The exploring sampler's part of the run log.
#include "sampler/explore/explore_log.h"

#include <vector>

namespace hapfine {

namespace {

// The steps the log reports, in its order.
constexpr MoveId kLoggedSteps[] = {MoveId::kGenealogy, MoveId::kAge, MoveId::kLocation};

// The moves whose acceptances per iteration the log reports, under their headings.
struct LoggedMove {
  MoveId move;
  const char* heading;
};
constexpr LoggedMove kLoggedMoves[] = {
    {MoveId::kLocationJump, "Location jumps accepted (per chain)"},
    {MoveId::kRegraft, "Regraft moves accepted (per chain)"},
};

void write_values(TextOut& log, const std::vector<double>& values) {
  for (std::size_t k = 0; k < values.size(); ++k) log << (k > 0 ? " " : "") << values[k];
  log << '\n';
}

// Each chain's acceptances of the move over the proposals of the iterations written (the
// schedule's repeats of it in each).
std::vector<double> accepted_per_chain(const RunContext& ctx, MoveId move, double iterations) {
  const double proposals = iterations * schedule_repeats(move);
  std::vector<double> shares;
  for (const Chain& chain : ctx.state.chains) {
    shares.push_back(iterations > 0 ? chain.record.tallies[move].accepted / proposals : 0.0);
  }
  return shares;
}

}  // namespace

void write_explore_log(const RunContext& ctx, const ExploreOutcome& outcome, TextOut& log) {
  log << "Adapted steps for tree, age and recdist\n";
  std::vector<double> steps;
  for (MoveId move : kLoggedSteps) steps.push_back(ctx.steps[move]);
  write_values(log, steps);
  const double iterations = static_cast<double>(outcome.last_iteration) + 1;
  for (const LoggedMove& logged : kLoggedMoves) {
    log << logged.heading << '\n';
    write_values(log, accepted_per_chain(ctx, logged.move, iterations));
  }
  if (ctx.conditions.founders.on) {
    // A flip for every node but the root in every iteration: the share of them accepted.
    log << "Founder lineage flips accepted (per chain)\n";
    std::vector<double> shares;
    for (const Chain& chain : ctx.state.chains) {
      const MoveTally& tally = chain.record.tallies[MoveId::kFounderLineages];
      shares.push_back(tally.proposed > 0 ? static_cast<double>(tally.accepted) / static_cast<double>(tally.proposed)
                                          : 0.0);
    }
    write_values(log, shares);
  }
  if (outcome.ladders.empty()) return;
  log << "Allele error rates of the companions (per chain)\n";
  std::vector<double> exchanges;
  for (const LadderSummary& ladder : outcome.ladders) {
    write_values(log, ladder.rates);
    exchanges.push_back(ladder.exchanges_accepted);
  }
  log << "Companion exchanges accepted (per chain)\n";
  write_values(log, exchanges);
}

}  // namespace hapfine
