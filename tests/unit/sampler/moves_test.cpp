// The moves one by one: a rejected proposal restores the state exactly, and the proposal
// kernels behave at their edges.
#include "sampler/moves.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "../test_inputs.h"
#include "chain_test_support.h"

namespace hapfine {
namespace {

using testing_support::make_move;
using testing_support::TestRun;

// Checks each move of the sampler from outside, by comparing a chain before and after it. For
// rejection, a full copy of the chain's state is taken on both sides of a move that cannot be
// accepted, and the two copies must match value for value, apart from the exchanged children. The
// frequency step is checked against results worked out by hand. Several other tests copy the
// random stream first, advance the copy by the number of draws expected, and then compare the next
// number from both streams, so a draw added or dropped fails even when the state is right.
struct Snapshot {
  std::vector<double> cells;
  FrequencyTable freqs;
  std::vector<int> roothap;
  double startloc, mutage, loglik, other, bg, root, tree, age;

  Snapshot(TestRun& run, int c) {
    const Chain& chain = run.state.chains[c];
    cells = chain.state.treemat.cells();
    freqs = chain.state.frequencies;
    roothap = chain.state.root_haplotype;
    startloc = chain.state.location, mutage = chain.state.age, loglik = chain.state.loglik,
    other = chain.state.otherhaplogprob;
    bg = chain.state.bgloglik, root = chain.state.rootlogprob, tree = chain.state.treelogprior,
    age = chain.state.agelogprior;
  }
};

// Rejection is certain when the current log-likelihood is enormous.
void expect_restored(TestRun& run, int c, const std::function<void(RunContext&)>& move, bool rotates) {
  Chain& chain = run.state.chains[c];
  // This must come before the first snapshot, so that 1e300 is itself the value the rejected move
  // has to leave behind.
  chain.state.loglik = 1e300;
  const Snapshot before(run, c);
  move(*run.ctx);
  const Snapshot after(run, c);
  const int width = chain.state.treemat.width();
  for (std::size_t k = 0; k < before.cells.size(); ++k) {
    // The cells lie row after row: with a width of 10, cell 23 would be row 2, column 3.
    const int column = static_cast<int>(k % width);
    // The genealogy move's exchange of children is kept even when it is rejected.
    if (rotates && (column == kFirstChild || column == kSecondChild)) continue;
    ASSERT_EQ(after.cells[k], before.cells[k]) << "row " << k / width << " column " << column;
  }
  EXPECT_EQ(after.freqs.values, before.freqs.values);
  EXPECT_EQ(after.roothap, before.roothap);
  // Only the first pair names its type; the braces after it take the same one. The comparison is
  // exact, so a value that is recomputed after a rejection and differs by rounding fails.
  for (auto [a, b] : {std::pair{after.startloc, before.startloc}, {after.mutage, before.mutage}, {after.loglik, before.loglik},
                      {after.other, before.other}, {after.bg, before.bg}, {after.root, before.root},
                      {after.tree, before.tree}, {after.age, before.age}}) {
    EXPECT_EQ(a, b);
  }
}

struct MoveCase {
  std::string name;
  std::function<void(RunContext&)> move;
  bool rotates = false;
};

TEST(MoveRejection, RestoresTheStateExactly) {
  const std::vector<MoveCase> moves = {
      {"allele frequencies", [](RunContext& ctx) { make_move(frequency_move, ctx, 1); }},
      {"missing alleles", [](RunContext& ctx) { make_move(missing_allele_move, ctx, 1); }},
      {"genealogy", [](RunContext& ctx) { make_move(genealogy_move, ctx, 1); }, true},
      {"location", [](RunContext& ctx) { make_move(location_move, ctx, 1); }},
      {"ancestral haplotype", [](RunContext& ctx) { make_move(ancestral_move, ctx, 1); }},
      {"internal nodes", [](RunContext& ctx) { make_move(internal_node_move, ctx, 1); }},
      {"phase", [](RunContext& ctx) { make_move(phase_move, ctx, 1); }},
  };
  // Every move below is made on chain 1, which is why the haplotype text is raised from one run to
  // two.
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"haplotypes", testing_support::haplotype_example({{"runs\n1", "runs\n2"}, {"3 1 1\n1 2 1\n", "3 1 -1\n1 -2 1\n"},
                                                         {"Flip all loci\n0", "Flip all loci\n1"}})},
      {"genotypes model 0", testing_support::genotype_example({{"1 1 2 1 1 3\n", "1 -1 2 1 -1 3\n"}})},
      {"genotypes model 1", testing_support::genotype_example({{"Genetic model\n0", "Genetic model\n1"},
                                                               {"1 1 2 1 1 3\n", "1 -1 2 1 -1 3\n"}})},
  };
  for (const auto& [input_name, text] : inputs) {
    // One run serves all repeats of an input. The random stream moves on between them, so each
    // repeat meets other proposals, and the exchanges of children accumulate.
    TestRun run(text);
    for (int repeat = 0; repeat < 20; ++repeat) {
      for (const MoveCase& m : moves) {
        if (m.name == "phase" && run.input.pset.genotypes == 0) continue;  // genotype data only
        SCOPED_TRACE(input_name + ", " + m.name);
        expect_restored(run, 1, m.move, m.rotates);
        // A failed ASSERT returns only from expect_restored, so without this check the loop would
        // go on with a state already known to be wrong.
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(FrequencyStep, ReflectsAtZeroAndRescalesTheOthers) {
  FrequencyTable f(4, 1);
  f(1, 0) = 0.1, f(2, 0) = 0.6, f(3, 0) = 0.3;
  // The draw 0.05 with step 0.5 moves the frequency by 0.5 * (2 * 0.05 - 1) = -0.45, from 0.1 to
  // -0.35, which reflects at 0 to 0.35.
  step_frequency(f, 0, 3, 1, 0.05, 0.5);
  EXPECT_DOUBLE_EQ(f(1, 0), 0.35);
  // The others held 0.9 and must now fill 0.65, keeping their ratio of 2 to 1: about 0.433 and
  // 0.217. The exact comparisons also fix the order of the arithmetic, multiplying before
  // dividing.
  const double t = 0.6 + 0.3;
  EXPECT_EQ(f(2, 0), 0.6 * (1 - f(1, 0)) / t);
  EXPECT_EQ(f(3, 0), 0.3 * (1 - f(1, 0)) / t);
}

TEST(FrequencyStep, StaysADistributionAtItsEdges) {
  FrequencyTable f(4, 1);
  f(1, 0) = 1;
  // The step alone would give 1 + 0.5 * 0.8 = 1.4, reflected to 0.6, but no other allele could
  // take the remaining 0.4.
  step_frequency(f, 0, 1, 1, 0.9, 0.5);  // a single allele keeps frequency 1
  EXPECT_EQ(f(1, 0), 1.0);
  f(1, 0) = 1, f(2, 0) = 0, f(3, 0) = 0;
  // The move is 0.4 * (2 * 0.25 - 1) = -0.2, leaving 0.2 for two alleles. Rescaling would divide
  // by their sum of 0, so they get 0.1 each.
  step_frequency(f, 0, 3, 1, 0.25, 0.4);  // the others hold nothing: they share the rest
  EXPECT_DOUBLE_EQ(f(1, 0), 0.8);
  EXPECT_DOUBLE_EQ(f(2, 0), 0.1);
  EXPECT_DOUBLE_EQ(f(3, 0), 0.1);
  f(1, 0) = 0.9, f(2, 0) = 0.1;
  step_frequency(f, 0, 2, 1, 0.99, 1.0);  // 0.9 + 0.98 reflects at 1
  EXPECT_NEAR(f(1, 0), 0.12, 1e-12);
  EXPECT_NEAR(f(2, 0), 0.88, 1e-12);
}

// The samplers settle the steps before any chain moves: a location step wider than the
// interval searched (0.01 wide here) becomes its width, with a message, and a frequency step
// above 1 becomes 1. The input keeps its adjustment levels.
TEST(SettledSteps, NarrowTheLocationStepAndClampTheFrequencyStep) {
  struct Case {
    std::string levels;
    double location, frequency;
    bool narrowed;
  };
  // The second level is the location step and the fifth the frequency step. A location step equal
  // to the width, as in the first case, does not count as narrowed.
  for (const Case& k : {Case{"0.1 0.01 1 1 0.1", 0.01, 0.1, false}, Case{"0.1 0.03 1 1 3", 0.01, 1.0, true}}) {
    TestRun run(testing_support::haplotype_example({{"alleles\n0.1 0.01 1 1 0.1", "alleles\n" + k.levels}}));
    const std::array<double, 5> input = run.input.pset.adjlevel;
    TextOut screen;
    EXPECT_EQ(settle_steps(run.steps, run.input.pset, screen), k.narrowed) << k.levels;
    EXPECT_EQ(run.steps[MoveId::kLocation], k.location) << k.levels;
    EXPECT_EQ(run.steps[MoveId::kFrequencies], k.frequency) << k.levels;
    EXPECT_EQ(screen.text().find("It has been changed to0.01, the size") != std::string::npos, k.narrowed);
    EXPECT_EQ(run.input.pset.adjlevel, input);
  }
}

TEST(HaplotypeKernels, ZeroProbabilityNeverChangesAnything) {
  TestRun run(testing_support::haplotype_example({{"alleles\n0.1 0.01 1 1 0.1", "alleles\n0.1 0.01 0 0 0.1"}}));
  RunContext& ctx = *run.ctx;
  const std::vector<double> cells = run.state.chains[0].state.treemat.cells();
  for (int k = 0; k < 50; ++k) {
    // The copy is renewed on each pass, after both streams have been advanced equally by the
    // comparison at the end of the last one.
    RandomStream before = run.rng;
    make_move(ancestral_move, ctx, 0);
    make_move(internal_node_move, ctx, 0);
    // Only the kernels' own draws: a locus and a coin per node, never an acceptance value.
    for (int draws = 0; draws < 2 * (1 + 3); ++draws) ran1(before);
    EXPECT_EQ(ran1(before), ran1(run.rng));
  }
  EXPECT_EQ(run.state.chains[0].state.treemat.cells(), cells);
  EXPECT_EQ(run.state.chains[0].record.tallies[MoveId::kAncestral].accepted, 0);
  EXPECT_EQ(run.state.chains[0].record.tallies[MoveId::kInternalNodes].accepted, 0);
}

TEST(PhaseMove, HomozygousIndividualsDrawNothing) {
  // The edits make both alleles equal at every locus of every individual, so exchanging them could
  // change nothing.
  TestRun run(testing_support::genotype_example({{"1/1 1/2 2/1\n1/2 1,1 1\\3\n2/2 1/1 -1/1\n1 1 2 1 1 3\n",
                                                  "1/1 1/1 2/2\n1/1 1,1 3\\3\n2/2 1/1 1/1\n1 1 2 2 1 1\n"}}));
  RandomStream before = run.rng;
  make_move(phase_move, *run.ctx, 0);
  EXPECT_EQ(ran1(before), ran1(run.rng));
}

TEST(GenealogyMove, AncestorAtTimeZeroMakesAProposalThatIsRejected) {
  // The second flag turns off the sampling of the age, so the draws counted below include none for
  // it.
  testing_support::TestRun run(testing_support::haplotype_example({{"freq\n1 1 1 1", "freq\n1 0 1 1"}}));
  Chain& chain = run.state.chains[0];
  // Finds the first ancestor that is not the root: leaves are passed over, and so is the node with
  // a negative parent.
  int ancestor = 0;
  while (chain.state.treemat.is_leaf(ancestor) || chain.state.treemat.parent(ancestor) < 0) ++ancestor;
  chain.state.treemat.at(ancestor, kTime) = 0;  // it ties with the leaves and no step moves it
  const std::vector<double> times = chain.state.coaltimes;
  const double loglik = chain.state.loglik;
  RandomStream expected = run.rng;
  const int rows = chain.state.treemat.rows();
  // Four chromosomes have three ancestors; the one set to 0 above draws no time step, which leaves
  // two.
  const int positive = run.input.pset.nchrom - 2;  // ancestors with a positive time
  // One draw for each row in the rotation, one for each positive time, and one for the acceptance
  // value.
  for (int k = 0; k < rows + positive + 1; ++k) ran1(expected);
  make_move(genealogy_move, *run.ctx, 0);
  EXPECT_EQ(chain.record.tallies[MoveId::kGenealogy].accepted, 0);
  EXPECT_EQ(chain.state.loglik, loglik);
  EXPECT_EQ(chain.state.coaltimes, times);
  EXPECT_EQ(ran1(run.rng), ran1(expected)) << "rotation, time steps and the acceptance value were drawn";
}

TEST(LocationMove, NeverAcceptsAZeroWeightSegment) {
  // Segments of weight 0 everywhere but [0.004, 0.006]; the chain starts inside.
  TestRun run(testing_support::haplotype_example(
      {{"location\n-99", "location\n0.005"},
       {"weights\n0\n", "weights\n1\nWeights for exons, introns, non-genes\n1 0 0\n0 n\n0.004 e\n0.006 n\n1 n\n"}}));
  RunContext& ctx = *run.ctx;
  ASSERT_EQ(run.input.numsegs, 3);
  // The log of weight 1 is 0, which confirms that the chain starts in the middle segment.
  ASSERT_EQ(run.state.chains[0].state.locprior, 0.0);
  for (int i = 0; i < 2000; ++i) {
    RandomStream before = run.rng;
    make_move(location_move, ctx, 0);
    const double x = ctx.chain(0).state.location;
    // A boundary belongs to the segment on its left: 0.006 is still inside, 0.004 is not.
    ASSERT_TRUE(x > 0.004 && x <= 0.006) << x;
    // Step and acceptance value are drawn whatever the location.
    ran1(before), ran1(before);
    // If a proposal of weight 0 were rejected before its acceptance value was drawn, the streams
    // would part here.
    ASSERT_EQ(ran1(before), ran1(run.rng));
  }
}

}  // namespace
}  // namespace hapfine
