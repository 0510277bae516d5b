// The founder-lineage marks in the sampler (--founders).
//  - The founder-lineage move alone, on a genealogy of three chromosomes whose topology,
//    times, alleles, location and frequencies stay fixed: its four non-root nodes have 16
//    configurations of marks, whose exact posterior is computed here from the node terms and
//    the marks' prior. A long run of the move visits them as often as that posterior says, at
//    the model's likelihood and at a companion's allele error rate, which does not soften a
//    marked node's term (a chi-square test at level 0.001, fixed seeds). After every sweep
//    the chain's log-likelihood is a full evaluation's, bit for bit, and its founderlogprior
//    the prior of its number of marks.
//  - Every move of the exploring sampler, with companions and rebuilds, leaves every cached
//    term right with marks present (the auditor after every move), on haplotypes and on
//    genotypes under both genetic models, with missing alleles.
//  - Where the likelihood is flat (one marker with one allele), the whole exploring sampler
//    leaves the number of marks distributed as its prior (chi-square, level 0.001), with
//    companions too: the genealogy, age, regraft and other moves, the rebuilds and the
//    exchanges keep the marks' prior.
//  - With no further lineage expected (E = 0) the sampler targets what --explore targets: the
//    location and age draws of both agree (two-sample Kolmogorov-Smirnov, level 0.001).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../test_statistics.h"
#include "chain_test_support.h"
#include "likelihood/haplotype_likelihood.h"
#include "likelihood/priors.h"
#include "sampler/audit.h"
#include "sampler/explore/companions.h"
#include "sampler/explore/explore_sampler.h"
#include "sampler/explore/restarts.h"
#include "sampler/explore/streams.h"
#include "sampler/founder_lineage_move.h"
#include "sampler/run_setup.h"
#include "sampler_test_support.h"

namespace hapfine {
namespace {

using testing_support::chi_square;
using testing_support::chi_square_critical;
using testing_support::ChiSquare;
using testing_support::normalised;

using testing_support::audited_inputs;
using testing_support::audited_iteration;
using testing_support::Draws;
using testing_support::expect_same_age_and_location;
using testing_support::fixture;
using testing_support::FounderRun;
using testing_support::start_with_companions;
using testing_support::thinned;

constexpr double kLevel = 0.001;

int marked_count(const ChainState& chain) {
  int k = 0;
  for (std::uint8_t mark : chain.lineage_marks) k += mark;
  return k;
}

// ---------------------------------------------------------------------------------------
// Test statistics.

void record(const ChiSquare& test, const std::string& name) {
  testing::Test::RecordProperty(name, std::to_string(test.statistic));
  testing::Test::RecordProperty(name + "_df", std::to_string(test.df));
  testing::Test::RecordProperty(name + "_critical", std::to_string(test.critical));
}

TEST(FounderLineageStatistics, ChiSquareCriticalValues) {
  EXPECT_NEAR(chi_square_critical(1, 0.001), 10.828, 1e-3);
  EXPECT_NEAR(chi_square_critical(15, 0.001), 37.697, 1e-3);
  const ChiSquare fair = chi_square({50, 50}, {0.5, 0.5}, kLevel);
  EXPECT_EQ(fair.statistic, 0);
  EXPECT_EQ(fair.df, 1);
  // 30 against an expectation of 20 and 70 against 80: 100/20 + 100/80.
  EXPECT_DOUBLE_EQ(chi_square({30, 70}, {0.2, 0.8}, kLevel).statistic, 5 + 1.25);
  EXPECT_TRUE(std::isinf(chi_square({1, 99}, {0, 1}, kLevel).statistic));
}

// ---------------------------------------------------------------------------------------
// The move alone on three chromosomes.

// Three chromosomes and three markers; the move changes only the marks.
std::string three_chromosomes() {
  return "Data as genotypes\n0\nGenetic model\n0\nRead old file\n0\nUse fixed random seed\n-11\n"
         "# chromosomes\n3\n#loci per chromosome\n3\n"
         "Numbers of haplotypes in the normal pop\n8 1 1 1\n4 1 2 2\n4 2 1 2\n4 2 2 1\n"
         "Map distance\n0 0.02 0.05\nRun simulation\n0\nMutation location for simulated data\n0\n"
         "Mutation's low and high boundary\n0 0.05\n# simulation runs\n1\n"
         "Starting value for the mutation location\n0.03\nPopulation growth rate\n0.05\n"
         "Proportion of population sampled\n0.01\n"
         "Iterate ancestral state, mutation age, mutation location, allele freq\n1 0 1 0\nFlip all loci\n0\n"
         "Adjustment level for tree, recdist, ancestral, and internal states, alleles\n30 0.04 0.7 0.7 0.1\n"
         "Burn-in iteration\n10\nIterations\n10\n"
         "Screen and file updates, save acceptance props, save haplotypes, save individual haplotypes\n"
         "100 10 0 0 0\nNumber of histogram bars\n20\nAlpha level for histogram\n0.05\n"
         "Mutation age\n60\nMutation age boundaries\n10 500\nStar genealogy\n0\nLoci for the root\n1 1 1\n"
         "Patient haplo- or genotypes:\n1 1 1 1\n1 1 2 1\n1 2 1 2\nUse sequence weights\n0\n";
}

// The background probability of a node's own alleles, written out: what a marked node's
// term must be, at every allele error rate.
double background_term(const GenealogyMatrix& m, int row, const FrequencyTable& freqs) {
  double sum = 0;
  for (int l = 0; l < m.shape().nloci; ++l) sum += std::log(freqs(allele_of(m.allele(row, l)), l));
  return sum;
}

// The non-root nodes in label order; configuration z marks the j-th when bit j of z is set.
std::vector<int> non_root_nodes(const GenealogyMatrix& m) {
  std::vector<int> nodes;
  for (int r = 0; r < m.rows(); ++r) {
    if (m.parent(r) >= 0) nodes.push_back(r);
  }
  return nodes;
}

int configuration_of(const ChainState& chain, const std::vector<int>& nodes) {
  int z = 0;
  for (std::size_t j = 0; j < nodes.size(); ++j) z |= chain.lineage_marks[nodes[j]] << j;
  return z;
}

// What the marks' distribution is computed as: the posterior, and two wrong targets that
// show the test's power.
enum class Target {
  kPosterior,
  kWithoutPrior,  // the marks' prior left out
  kPriorOnly,     // marked nodes scored as if they inherited: the likelihood ignores the marks
};

// The distribution of the marks given everything else, by enumeration: every unmarked
// node's term as without marks, every marked node's its background probability, and the
// marks' prior.
std::vector<double> marks_distribution(const RunContext& ctx, const ChainState& chain, const std::vector<int>& nodes,
                                       double rate, double expected, Target target) {
  const ParameterSet& p = ctx.pset();
  const GenealogyMatrix& m = chain.treemat;
  const int nodes_count = static_cast<int>(nodes.size());
  std::vector<double> log_weights;
  for (int z = 0; z < (1 << nodes_count); ++z) {
    double sum = 0;
    int k = 0;
    for (int r = 0; r < m.rows(); ++r) {
      const auto j = std::find(nodes.begin(), nodes.end(), r) - nodes.begin();
      const bool marked = j < nodes_count && ((z >> j) & 1) != 0;
      k += marked;
      const double inherited =
          node_log_term(m, r, chain.location, p.mapdist, chain.frequencies, chain.root_haplotype, rate, kNoMarks);
      sum += marked && target != Target::kPriorOnly ? background_term(m, r, chain.frequencies) : inherited;
    }
    if (target != Target::kWithoutPrior) sum += founder_log_prior(nodes_count, expected, k);
    log_weights.push_back(sum);
  }
  return normalised(log_weights);
}

struct MoveCase {
  const char* name;
  double rate;      // 0: the model's likelihood; above: a companion's
  double expected;  // E
};

class FounderLineageMove : public testing::TestWithParam<MoveCase> {};

// Each of the 16 configurations has a posterior of at least 0.0004 here, with the
// ancestors' alleles all 1 (from 1 1 1, 1 2 1 and 2 1 2 at the leaves). At a lag of five
// sweeps every mark's autocorrelation is within 0.05 of 0.
TEST_P(FounderLineageMove, VisitsTheMarksAsTheirExactPosteriorSays) {
  const MoveCase& c = GetParam();
  FounderRun run(three_chromosomes(), c.expected);
  RunContext& ctx = *run.ctx;
  ChainState& chain = ctx.chain(0).state;
  GenealogyMatrix& m = chain.treemat;
  const std::vector<int> nodes = non_root_nodes(m);
  ASSERT_EQ(nodes.size(), 4u);
  const int root = 0 + 1 + 2 + 3 + 4 - nodes[0] - nodes[1] - nodes[2] - nodes[3];
  ASSERT_EQ(chain.lineage_marks, std::vector<std::uint8_t>(5, 0)) << "the run starts with no mark";
  ASSERT_EQ(chain.founderlogprior, founder_log_prior(4, c.expected, 0));
  for (int r = 0; r < m.rows(); ++r) {
    for (int l = 0; !m.is_leaf(r) && l < 3; ++l) m.allele(r, l) = 1;
  }
  tprob(m, chain.location, ctx.pset().mapdist, chain.loglik, chain.frequencies, chain.root_haplotype, c.rate,
        marks_of(chain));

  // A marked node's term is its background probability at every rate, whatever its parent.
  for (int v : nodes) {
    std::vector<std::uint8_t> only_v(5, 0);
    only_v[v] = 1;
    EXPECT_EQ(node_log_term(m, v, chain.location, ctx.pset().mapdist, chain.frequencies, chain.root_haplotype, c.rate,
                            only_v),
              background_term(m, v, chain.frequencies))
        << "node " << v;
  }

  // From no mark, as the program starts, every kThin-th sweep after the first kWarmUp.
  std::vector<ChainStreams> streams = recorded_chain_streams(explore_seed(ctx), 1);
  ChainContext move{ctx.input,
                    ctx.conditions,
                    ctx.steps,
                    chain,
                    ctx.chain(0).scratch,
                    ctx.chain(0).record.tallies,
                    streams[0].rng,
                    streams[0].shuffle,
                    c.rate};
  const GenealogyMatrix fixed = m;
  GenealogyMatrix fresh = m;
  constexpr int kWarmUp = 200;
  constexpr int kThin = 5;
  constexpr int kVisits = 20000;
  std::vector<long> visits(16, 0);
  for (int sweep = 0; sweep < kWarmUp + kThin * kVisits; ++sweep) {
    founder_lineage_move(move);
    copytree(m, fresh);
    double loglik = 0;
    tprob(fresh, chain.location, ctx.pset().mapdist, loglik, chain.frequencies, chain.root_haplotype, c.rate,
          marks_of(chain));
    ASSERT_EQ(chain.loglik, loglik) << "sweep " << sweep;
    ASSERT_EQ(fresh.cells(), m.cells()) << "sweep " << sweep;
    ASSERT_EQ(chain.founderlogprior, founder_log_prior(4, c.expected, marked_count(chain))) << "sweep " << sweep;
    ASSERT_EQ(chain.lineage_marks[static_cast<std::size_t>(root)], 0);
    if (sweep >= kWarmUp && (sweep - kWarmUp) % kThin == kThin - 1) ++visits[configuration_of(chain, nodes)];
  }
  // Only the marks and the terms they give changed.
  for (int r = 0; r < m.rows(); ++r) {
    for (int j = 0; j < m.width(); ++j) {
      if (j != kLogTerm) {
        ASSERT_EQ(m.at(r, j), fixed.at(r, j)) << "row " << r << " column " << j;
      }
    }
  }
  const MoveTally& tally = ctx.chain(0).record.tallies[MoveId::kFounderLineages];
  EXPECT_EQ(tally.proposed, 4 * (kWarmUp + kThin * kVisits));
  EXPECT_GT(tally.accepted, 0);

  const ChiSquare test =
      chi_square(visits, marks_distribution(ctx, chain, nodes, c.rate, c.expected, Target::kPosterior), kLevel);
  record(test, c.name);
  EXPECT_LT(test.statistic, test.critical);
  // The test sees a wrong target: the same visits against the posterior without the
  // prior, and against the prior alone (a likelihood that ignores the marks).
  for (const auto& [target, name] :
       {std::pair{Target::kWithoutPrior, "_without_prior"}, std::pair{Target::kPriorOnly, "_prior_only"}}) {
    const ChiSquare wrong =
        chi_square(visits, marks_distribution(ctx, chain, nodes, c.rate, c.expected, target), kLevel);
    record(wrong, std::string(c.name) + name);
    EXPECT_GT(wrong.statistic, wrong.critical) << name;
  }
}

// Statistical tests by name, though they take a second: the model's likelihood with one
// further lineage expected, and a companion's softened likelihood with two.
INSTANTIATE_TEST_SUITE_P(Statistical, FounderLineageMove,
                         testing::Values(MoveCase{"model", 0.0, 1.0}, MoveCase{"companion", 0.05, 2.0}),
                         [](const testing::TestParamInfo<MoveCase>& param) { return std::string(param.param.name); });

// With E = 0 a mark is never set and the acceptance value of each refused flip is drawn all
// the same: the chain's stream moves on by one draw per non-root node.
TEST(FounderLineageMove, NoFurtherLineageExpectedSetsNoMark) {
  FounderRun run(three_chromosomes(), 0);
  RunContext& ctx = *run.ctx;
  ChainState& chain = ctx.chain(0).state;
  const double loglik = chain.loglik;
  const GenealogyMatrix before = chain.treemat;
  std::vector<ChainStreams> streams = recorded_chain_streams(explore_seed(ctx), 1);
  RandomStream expected_stream = streams[0].rng;
  ChainContext move = ctx.chain_context(0, streams[0].rng, streams[0].shuffle);
  for (int sweep = 0; sweep < 100; ++sweep) founder_lineage_move(move);
  EXPECT_EQ(chain.lineage_marks, std::vector<std::uint8_t>(5, 0));
  EXPECT_EQ(chain.founderlogprior, 0.0);
  EXPECT_EQ(chain.loglik, loglik);
  EXPECT_EQ(chain.treemat.cells(), before.cells());
  const MoveTally& tally = ctx.chain(0).record.tallies[MoveId::kFounderLineages];
  EXPECT_EQ(tally.proposed, 400);
  EXPECT_EQ(tally.accepted, 0);
  for (int k = 0; k < 400; ++k) ran1(expected_stream);
  EXPECT_EQ(ran1(streams[0].rng), ran1(expected_stream));
}

// ---------------------------------------------------------------------------------------
// Every move of the exploring sampler with marks present.

// The auditor after every move of the chains and of two companions each, after every
// exchange and every rebuild: every cached term, the marks (0 or 1, never the root's) and
// founderlogprior are what a fresh computation gives. Three further lineages are expected,
// so that many nodes are marked on the way.
TEST(FounderLineageAudit, EveryMoveKeepsTheChainConsistentWithMarks) {
  constexpr int kCompanions = 2;
  for (const std::string& text : audited_inputs()) {
    FounderRun run(text, 3);
    RunContext& ctx = *run.ctx;
    const int chains = ctx.pset().nchains;
    ASSERT_GE(chains, 2);
    auto [streams, ladders] = start_with_companions(ctx, kCompanions);
    const MovesOn on = explore_moves_on(ctx, ExploreMoves{});
    ASSERT_TRUE(on.founder_lineages);
    int most_marked = 0;
    for (int i = 0; i < 300; ++i) {
      for (int c = 0; c < chains; ++c) {
        Ladder& ladder = ladders[static_cast<std::size_t>(c)];
        audited_iteration(ctx, c, streams[c], i);
        if (HasFatalFailure()) return;
        for (int k = 1; k <= kCompanions; ++k) {
          ChainContext companion = companion_context(ctx, ladder, k);
          const AuditedChain audited{companion.chain, c, companion.allele_error, true};
          run_schedule(on, companion, [&](const char* move) {
            ASSERT_EQ(audit_chain(ctx, audited), "") << "iteration " << i << ", companion " << k << ", " << move;
          });
          if (HasFatalFailure()) return;
        }
        propose_exchange(ctx, ctx.chain(c), ladder, false);
        ASSERT_EQ(audit_chain(ctx, c), "") << "iteration " << i << ", after an exchange";
        for (int k = 1; k <= kCompanions; ++k) {
          ASSERT_EQ(audit_chain(ctx, AuditedChain{state_at(ctx.chain(c), ladder, k), c, ladder.rate[k], true}), "")
              << "iteration " << i << ", companion " << k << " after an exchange";
        }
        most_marked = std::max(most_marked, marked_count(ctx.chain(c).state));
      }
    }
    EXPECT_GE(most_marked, 2) << "the audit saw marked nodes";
    EXPECT_GT(ctx.chain(0).record.tallies[MoveId::kFounderLineages].accepted, 0);
    // A mark the chain does not account for is seen.
    ChainState& chain = ctx.chain(0).state;
    const std::vector<int> nodes = non_root_nodes(chain.treemat);
    chain.lineage_marks[static_cast<std::size_t>(nodes.front())] ^= 1;
    EXPECT_NE(audit_chain(ctx, 0), "");
  }
}

// ---------------------------------------------------------------------------------------
// The whole exploring sampler where the likelihood is flat.

// Every chain's number of marks at every kPriorThin-th iteration of the sampling phase,
// from the watcher, which hears of an iteration once its block is done: a file-update
// iteration (every 1000 here) ends its block, so the chains stand where that iteration left
// them.
constexpr int kPriorThin = 1000;

std::vector<int> marks_at_file_updates(const std::string& text, double expected, int companions) {
  FounderRun run(text, expected);
  RunContext& ctx = *run.ctx;
  EXPECT_EQ(ctx.pset().fileupdate, kPriorThin);
  std::vector<int> counts;
  LoopWatcher watcher;
  watcher.after_iteration = [&](int i, double) {
    if (i < ctx.pset().burnin || i % kPriorThin != 0) return;
    for (const Chain& chain : ctx.state.chains) {
      counts.push_back(marked_count(chain.state));
      EXPECT_EQ(chain.state.founderlogprior, founder_log_prior(18, expected, counts.back()));
      EXPECT_EQ(chain.state.loglik, 0.0) << "the likelihood is flat";
    }
  };
  TextOut dat;
  ExploreMoves moves;
  moves.companions = companions;
  const ExploreOutcome outcome = run_explore_sampler(ctx, dat, 2, {}, &watcher, moves);
  EXPECT_FALSE(outcome.interrupted);
  if (companions > 0) {
    EXPECT_GT(outcome.ladders.at(0).exchanges_accepted, 0.9) << "every exchange is accepted where the likelihood is flat";
  }
  return counts;
}

// The beta-binomial distribution of the number of marks among m nodes.
std::vector<double> prior_of_marks(int m, double expected) {
  std::vector<double> p;
  for (int k = 0; k <= m; ++k) {
    const double log_configurations = std::lgamma(m + 1.0) - std::lgamma(k + 1.0) - std::lgamma(m - k + 1.0);
    p.push_back(std::exp(log_configurations + founder_log_prior(m, expected, k)));
  }
  return p;
}

// Ten chromosomes (18 non-root nodes) identical at one marker whose control population has
// one allele: its frequency is 1, so a marked node's term, ln 1, is an unmarked one's and
// the likelihood is 0 whatever the marks. Four chains of 5000 + 400000 iterations, every
// move of the exploring sampler, with E = 1, and with E = 3 and two companions per chain
// whose exchanges carry the marks: 1600 counts of marks (at a lag of 1000 iterations their
// autocorrelation is within 0.05 of 0), compared with their prior, cells expected to hold
// fewer than 5 pooled. The same counts fail against the prior of the other E.
struct PriorCase {
  const char* name;
  double expected;
  int companions;
};

class FounderLineagePrior : public testing::TestWithParam<PriorCase> {};

TEST_P(FounderLineagePrior, NumberOfMarksFollowsItsPriorWhereTheLikelihoodIsFlat) {
  const PriorCase& c = GetParam();
  const std::string text = fixture("explore_prior.txt");
  ASSERT_FALSE(text.empty());
  const std::vector<int> counts = marks_at_file_updates(text, c.expected, c.companions);
  ASSERT_EQ(counts.size(), 1600u);
  std::vector<long> tallies(19, 0);
  double mean = 0;
  for (int k : counts) {
    ++tallies[static_cast<std::size_t>(k)];
    mean += k;
  }
  mean /= static_cast<double>(counts.size());
  RecordProperty("mean_marks", std::to_string(mean));
  const ChiSquare test = chi_square(tallies, prior_of_marks(18, c.expected), kLevel);
  record(test, "marks");
  EXPECT_LT(test.statistic, test.critical);
  const ChiSquare wrong = chi_square(tallies, prior_of_marks(18, c.expected == 1 ? 3 : 1), kLevel);
  record(wrong, "marks_other_prior");
  EXPECT_GT(wrong.statistic, wrong.critical);
}

INSTANTIATE_TEST_SUITE_P(Statistical, FounderLineagePrior,
                         testing::Values(PriorCase{"E1", 1, 0}, PriorCase{"E3_companions", 3, 2}),
                         [](const testing::TestParamInfo<PriorCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------
// No further lineage expected: the posterior of --explore.

Draws explore_draws(const std::string& text, std::size_t thin) {
  testing_support::TestRun run(text);
  TextOut dat;
  EXPECT_FALSE(run_explore_sampler(*run.ctx, dat, 2).interrupted);
  return thinned(run.state, thin);
}

// The same with founder lineages, none expected: no mark is ever set.
Draws founder_draws(const std::string& text, std::size_t thin) {
  FounderRun run(text, 0);
  TextOut dat;
  EXPECT_FALSE(run_explore_sampler(*run.ctx, dat, 2).interrupted);
  for (const Chain& chain : run.state.chains) {
    EXPECT_EQ(chain.state.lineage_marks, std::vector<std::uint8_t>(chain.state.lineage_marks.size(), 0));
    EXPECT_EQ(chain.state.founderlogprior, 0.0);
  }
  return thinned(run.state, thin);
}

// Ten chromosomes and six markers, the age sampled; thinned at 1000 iterations the
// location's and the age's autocorrelations are below 0.1 in both samplers. Four chains of
// 5000 + 100000 iterations each: 400 draws of each.
TEST(StatisticalFounderLineages, NoneExpectedSamplesWhatExploreSamples) {
  const std::string text = fixture("explore_target.txt");
  ASSERT_FALSE(text.empty());
  const Draws founders = founder_draws(text, 1000);
  const Draws explore = explore_draws(text, 1000);
  ASSERT_EQ(founders.age.size(), 400u);
  ASSERT_EQ(explore.age.size(), 400u);
  EXPECT_NE(founders.location, explore.location) << "the refused flips' draws move the streams on";
  expect_same_age_and_location(founders, explore, kLevel);
}

}  // namespace
}  // namespace hapfine
