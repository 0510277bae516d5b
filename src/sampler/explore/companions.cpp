// Companion chains and their exchanges.
#include "sampler/explore/companions.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "input/location_prior.h"
#include "likelihood/haplotype_likelihood.h"
#include "sampler/explore/data_genealogy.h"
#include "sampler/location_move.h"
#include "sampler/saved_terms.h"

namespace hapfine {

// Runs each chain's ladder of companions at rising allele error rates. add_companions fills a
// ladder after its constructor has set the rates; then move_companion advances single members, and
// exchange_after_iteration proposes a swap between two neighbours and, during the burn-in, retunes
// the rates. The cached log-likelihood and terms of a member must match the rate of its place, so
// swaps, rejections and retuning each bring them back in line. Exchanges draw from a stream of
// their own, which lets places_in_next_exchanges look ahead on a copy.
Ladder::Ladder(int companion_count)
    : rate(companion_count + 1, 0.0),
      tuning(companion_count, 0.0),
      chance(companion_count, 0.0),
      proposals(companion_count, 0.0),
      tried(companion_count, 0),
      accepted(companion_count, 0) {
  // To begin with, rates three times apart from kFirstRate * 3 on.
  if (companion_count > 0) tuning[0] = std::log(3.0);
  // From the second value on, set_rates applies exp twice, so log(log(3)) multiplies the previous
  // rate by 3: the ladder starts 0, 0.003, 0.009, 0.027.
  for (int k = 1; k < companion_count; ++k) tuning[k] = std::log(std::log(3.0));
  set_rates();
}

void Ladder::set_rates() {
  for (std::size_t k = 0; k < tuning.size(); ++k) {
    // The inner exp is positive, so the factor exceeds 1 and the rates cannot fall along the
    // ladder; at the cap, neighbours can be equal.
    const double next = k == 0 ? kFirstRate * std::exp(tuning[0]) : rate[k] * std::exp(std::exp(tuning[k]));
    rate[k + 1] = std::min(next, kHighestRate);
  }
}

void Ladder::tune() {
  // A Robbins-Monro step whose gain decays, so the ladder settles during the burn-in; the
  // bounds keep every rate positive and the steps between rates finite.
  constexpr double kGain = 0.5;
  constexpr double kDecay = 20;
  // The gain is 0.5 at the first tuning and 0.25 once 20 blocks have been tuned.
  const double gain = kGain * kDecay / (kDecay + blocks++);
  for (std::size_t k = 0; k < tuning.size(); ++k) {
    if (proposals[k] > 0) {
      const double rate_accepted = chance[k] / proposals[k];
      // Exchanges accepted too often widen the gap to the next rate. In the first block a mean
      // chance of 0.4 adds 0.5 * (0.4 - 0.2) = 0.1.
      tuning[k] = std::clamp(tuning[k] + gain * (rate_accepted - kSwapTarget), -20.0, 3.0);
    }
    // These sums cover one block only, while tried and accepted run on for the summary.
    chance[k] = proposals[k] = 0;
  }
  set_rates();
}

ChainState& state_at(Chain& chain, Ladder& ladder, int place) {
  return place == 0 ? chain.state : ladder.companions[static_cast<std::size_t>(place - 1)].state;
}

ChainContext companion_context(const RunContext& ctx, Ladder& ladder, int place) {
  Companion& companion = ladder.companions[static_cast<std::size_t>(place - 1)];
  return ChainContext{ctx.input,
                      ctx.conditions,
                      ctx.steps,
                      companion.state,
                      companion.scratch,
                      companion.tallies,
                      companion.streams.rng,
                      companion.streams.shuffle,
                      ladder.rate[static_cast<std::size_t>(place)]};
}

namespace {

// A companion starts elsewhere in the interval when the location can move there: a segment
// of weight 0 has no posterior, and the chain's own location then stays.
void move_to_drawn_location(const RunContext& ctx, ChainContext& companion) {
  const ParameterSet& p = ctx.pset();
  if (!ctx.conditions.location_has_room) return;
  const bool weighted = ctx.conditions.weighted_location_prior;
  ChainState& state = companion.chain;
  const double y = p.lowbound + ran1(companion.rng) * (p.highbound - p.lowbound);
  const double locprior = weighted ? sequenceprob(y, ctx.input) : state.locprior;
  // The drawn location is given up before anything is written, so location and locprior stay a
  // matching pair.
  if (weighted && location_acceptance(ctx.conditions, locprior, 0.0) == 0.0) return;
  state.location = y;
  state.locprior = locprior;
}

}  // namespace

void add_companions(RunContext& ctx, std::vector<Ladder>& ladders, std::uint64_t seed) {
  const int m = ctx.pset().nchains;
  // The first ladder's size is used for all of them, so every chain's ladder must have the same
  // number of places.
  const int companions = ladders.empty() ? 0 : ladders.front().places() - 1;
  for (int c = 0; c < m; ++c) {
    Ladder& ladder = ladders[static_cast<std::size_t>(c)];
    ladder.exchange_rng = chain_random_stream(seed, exchange_stream_number(m, companions, c));
    ladder.companions.reserve(static_cast<std::size_t>(companions));
    for (int k = 1; k <= companions; ++k) {
      const Chain& chain = ctx.chain(c);
      const ChainStreams streams = numbered_streams(seed, companion_stream_number(m, c, k));
      ladder.companions.push_back(Companion{chain.state, chain.scratch, MoveTallies{}, streams});
      ChainContext companion = companion_context(ctx, ladder, k);
      // The location comes first because the genealogy is built around it. The rebuild also
      // replaces the terms copied from the chain, which belong to rate 0.
      move_to_drawn_location(ctx, companion);
      build_data_genealogy(companion);
    }
  }
}

double exchange_log_ratio(double a_own, double a_at_b, double b_own, double b_at_a) {
  return (a_at_b + b_at_a) - (a_own + b_own);
}

namespace {

// The log-likelihood of a member's state at `rate`, evaluated in full: column 6 holds the
// terms at that rate afterwards.
double log_likelihood_at(const RunContext& ctx, ChainState& state, double rate) {
  double loglik = 0;
  tprob(state.treemat, state.location, ctx.pset().mapdist, loglik, state.frequencies, state.root_haplotype, rate,
        marks_of(state));
  return loglik;
}

std::vector<double> saved_terms_of(const GenealogyMatrix& m) {
  std::vector<double> saved(static_cast<std::size_t>(m.rows()) + 1);
  save_terms(m, saved);
  return saved;
}

// The lower place of the pair an exchange proposes: the exchange's first draw.
int exchange_pair(const Ladder& ladder, RandomStream& rng) {
  // Needs at least one companion, as a ladder without any has no pair. The result k stands for
  // places k and k + 1.
  return random2(static_cast<int>(ladder.tuning.size()), rng);
}

}  // namespace

std::vector<bool> places_in_next_exchanges(const Ladder& ladder, int count) {
  std::vector<bool> named(static_cast<std::size_t>(ladder.places()), false);
  // Working on a copy leaves the ladder's own stream where it was, so the real exchanges later
  // repeat these draws.
  RandomStream rng = ladder.exchange_rng;
  for (int e = 0; e < count; ++e) {
    const int k = exchange_pair(ladder, rng);
    named[static_cast<std::size_t>(k)] = named[static_cast<std::size_t>(k) + 1] = true;
    ran1(rng);  // the acceptance draw, as propose_exchange makes it
  }
  return named;
}

// Draws the pair first and the acceptance second; places_in_next_exchanges replays exactly this
// order, so a further draw here would make its forecast wrong.
void propose_exchange(const RunContext& ctx, Chain& chain, Ladder& ladder, bool tuning) {
  RandomStream& rng = ladder.exchange_rng;
  const int k = exchange_pair(ladder, rng);
  ChainState& a = state_at(chain, ladder, k);
  ChainState& b = state_at(chain, ladder, k + 1);
  // The trial evaluations below overwrite the terms in both matrices, so they are saved first for
  // a rejection.
  const std::vector<double> a_terms = saved_terms_of(a.treemat);
  const std::vector<double> b_terms = saved_terms_of(b.treemat);
  const double a_at_b = log_likelihood_at(ctx, a, ladder.rate[k + 1]);
  const double b_at_a = log_likelihood_at(ctx, b, ladder.rate[k]);
  // With own values -100 and -90 and exchanged values -98 and -93, the log ratio is -191 + 190 =
  // -1, a chance of about 0.37.
  const double alpha = acceptance_probability(exchange_log_ratio(a.loglik, a_at_b, b.loglik, b_at_a));
  ++ladder.tried[k];
  if (tuning) {
    ladder.chance[k] += alpha;
    ladder.proposals[k] += 1;
  }
  if (accept_with(alpha, rng)) {
    ++ladder.accepted[k];
    // Only the states change places; streams, scratch and tallies stay. The terms already fit the
    // new rates from the trial evaluations, so just loglik is set: a now holds b's former state,
    // whose value at a's rate is b_at_a.
    std::swap(a, b);
    a.loglik = b_at_a;
    b.loglik = a_at_b;
  } else {
    restore_terms(a.treemat, a_terms);
    restore_terms(b.treemat, b_terms);
  }
}

void move_companion(const RunContext& ctx, Ladder& ladder, int place, const MovesOn& on) {
  ChainContext companion = companion_context(ctx, ladder, place);
  run_schedule(on, companion);
}

void exchange_after_iteration(const RunContext& ctx, Chain& chain, Ladder& ladder, int i) {
  // With a burn-in of 1000, proposals count up to iteration 998 and tuning follows iterations 99,
  // 199 and so on to 899, never 999.
  const bool tuning = i + 1 < ctx.pset().burnin;
  propose_exchange(ctx, chain, ladder, tuning);
  if (ladder_tuned_after(i, ctx.pset().burnin)) {
    ladder.tune();
    // The companions' terms follow their new rates.
    for (int k = 1; k < ladder.places(); ++k) {
      ChainState& companion = state_at(chain, ladder, k);
      // Without this, the next move or exchange would compare against a log-likelihood at the old
      // rate. Place 0 is skipped because its rate stays 0.
      companion.loglik = log_likelihood_at(ctx, companion, ladder.rate[static_cast<std::size_t>(k)]);
    }
  }
}

LadderSummary ladder_summary(const Ladder& ladder) {
  LadderSummary summary;
  // Starts after the chain's own rate of 0, so only companions are listed.
  summary.rates.assign(ladder.rate.begin() + 1, ladder.rate.end());
  std::int64_t tried = 0;
  std::int64_t accepted = 0;
  for (std::size_t k = 0; k < ladder.tried.size(); ++k) tried += ladder.tried[k], accepted += ladder.accepted[k];
  // The share is pooled, so pairs drawn more often weigh more; with no exchange tried it is 0.
  summary.exchanges_accepted = tried > 0 ? static_cast<double>(accepted) / static_cast<double>(tried) : 0.0;
  return summary;
}

}  // namespace hapfine
