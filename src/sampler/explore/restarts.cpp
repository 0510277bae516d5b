// The exploring sampler's starts and restarts.
#include "sampler/explore/restarts.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "input/location_prior.h"
#include "sampler/explore/data_genealogy.h"
#include "sampler/location_move.h"

namespace hapfine {

void build_starting_genealogies(RunContext& ctx, std::vector<ChainStreams>& streams) {
  for (int c = 0; c < ctx.pset().nchains; ++c) {
    // A genealogy the user stored for the first chain is where that chain starts.
    if (c == 0 && ctx.pset().readold == 1) continue;
    ChainContext chain = ctx.chain_context(c, streams[c].rng, streams[c].shuffle);
    build_data_genealogy(chain);
  }
}

// With a burn-in of 30000 the interval is max(1000, 3000) = 3000, so rebuilds fall at 3000, 6000,
// 9000 and 12000; 15000 is already outside the first half. A burn-in of 2000 or less gets none,
// since the first multiple of 1000 is not below its half.
bool rebuild_due(int i, int burnin) {
  const int interval = std::max(kRebuildSpacing, burnin / 10);
  return i > 0 && i < burnin / 2 && i % interval == 0;
}

namespace {

// What building a genealogy changes in a chain's state.
struct GenealogySnapshot {
  GenealogyMatrix treemat;
  std::vector<int> root_haplotype;
  std::vector<double> coaltimes;
  int rootlabel = 0;
  double loglik = 0, treelogprior = 0, rootlogprob = 0, working_age = 0;
  double location = 0, locprior = 0;
  std::vector<std::uint8_t> lineage_marks;
  double founderlogprior = 0;

  explicit GenealogySnapshot(const ChainState& chain)
      : treemat(chain.treemat),
        root_haplotype(chain.root_haplotype),
        coaltimes(chain.coaltimes),
        rootlabel(chain.rootlabel),
        loglik(chain.loglik),
        treelogprior(chain.treelogprior),
        rootlogprob(chain.rootlogprob),
        working_age(chain.working_age),
        location(chain.location),
        locprior(chain.locprior),
        lineage_marks(chain.lineage_marks),
        founderlogprior(chain.founderlogprior) {}

  // Swaps the containers instead of copying them, so the snapshot holds the chain's former
  // contents afterwards and can be restored only once.
  void restore(ChainState& chain) {
    chain.treemat.swap_contents(treemat);
    chain.root_haplotype.swap(root_haplotype);
    chain.coaltimes.swap(coaltimes);
    chain.rootlabel = rootlabel;
    chain.loglik = loglik;
    chain.treelogprior = treelogprior;
    chain.rootlogprob = rootlogprob;
    chain.working_age = working_age;
    chain.location = location;
    chain.locprior = locprior;
    chain.lineage_marks.swap(lineage_marks);
    chain.founderlogprior = founderlogprior;
  }
};

}  // namespace

std::vector<double> rebuild_locations(ChainContext& ctx, double current) {
  const ParameterSet& p = ctx.pset();
  std::vector<double> locations{current};
  if (!ctx.run.location_has_room) return locations;
  // The interval's ends and the markers inside it cut it into pieces, one draw in each.
  std::vector<double> cuts{p.lowbound};
  for (int k = 1; k <= p.nloci; ++k) {
    // The strict comparisons leave out markers lying on an end of the interval, which would add
    // pieces of no width. For an interval from 0 to 10 with markers at 0, 3 and 7 the cuts are 0,
    // 3, 7 and 10: three draws, so four locations with the current one.
    if (p.mapdist[k] > p.lowbound && p.mapdist[k] < p.highbound) cuts.push_back(p.mapdist[k]);
  }
  cuts.push_back(p.highbound);
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    locations.push_back(cuts[k] + ran1(ctx.rng) * (cuts[k + 1] - cuts[k]));
  }
  return locations;
}

bool try_rebuilt_genealogy(ChainContext& ctx) {
  ChainState& chain = ctx.chain;
  double best_log_posterior = chain_log_posterior(chain);
  // The chain's own state is the first best, so it comes back unchanged when no rebuild beats it.
  GenealogySnapshot best(chain);
  bool rebuilt = false;
  // With sequence weights the location prior changes with the location, as in the moves.
  const bool weighted = ctx.run.weighted_location_prior;
  // The list is complete before the first build, so its draws come from the chain's stream ahead
  // of any the builds make, and changing chain.location in the loop does not affect it.
  for (const double y : rebuild_locations(ctx, chain.location)) {
    const double locprior = weighted ? sequenceprob(y, ctx.input) : chain.locprior;
    if (weighted && location_acceptance(ctx.run, locprior, 0.0) == 0.0) continue;  // a segment of weight 0
    chain.location = y;
    chain.locprior = locprior;
    build_data_genealogy(ctx);
    const double log_posterior = chain_log_posterior(chain);
    // Strictly higher, so a tie keeps the earlier state.
    if (log_posterior > best_log_posterior) {
      best_log_posterior = log_posterior;
      best = GenealogySnapshot(chain);
      rebuilt = true;
    }
  }
  // Needed even after a successful rebuild: the chain still holds the last genealogy tried, which
  // need not be the best.
  best.restore(chain);
  return rebuilt;
}

}  // namespace hapfine
