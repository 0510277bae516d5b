// What the sampler tests share beyond a run built from text (chain_test_support.h): a run
// built with founder lineages, the fixtures' texts, the numbers of a sample file, the draws
// thinned from a finished run and the test that two samplers' draws agree, the inputs the
// auditor is run on, an iteration of the exploring moves with the auditor after each, and
// the exploring sampler's chains brought to their start with companions.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../test_inputs.h"
#include "../test_statistics.h"
#include "base/text_output.h"
#include "sampler/audit.h"
#include "sampler/chain.h"
#include "sampler/explore/companions.h"
#include "sampler/explore/explore_sampler.h"
#include "sampler/explore/restarts.h"
#include "sampler/explore/streams.h"
#include "sampler/run_setup.h"
#include "sampler/steps.h"

namespace hapfine::testing_support {

// A run built as the program builds it with --founders (or without, when `founders` is off).
struct FounderRun : SamplerRun {
  TextOut screen{4};
  TextOut log;

  FounderRun(const std::string& text, const FounderChoice& founders) {
    const Status status = build_run(text, log, screen, *this, {}, {}, founders);
    EXPECT_TRUE(status.is_ok()) << status.text();
  }

  // With --founders --founder-lineages E.
  FounderRun(const std::string& text, double expected) : FounderRun(text, FounderChoice{true, expected}) {}
};

// The text of tests/e2e/fixtures/`name`; empty where there is no such file.
inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(HAPFINE_TEST_DATA) + "/e2e/fixtures/" + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The numbers on each line of `text` (a sample file's), up to the first field that is none.
inline std::vector<std::vector<double>> numbers_by_line(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<double>& v = rows.emplace_back();
    double x = 0;
    while (fields >> x) v.push_back(x);
  }
  return rows;
}

// What a target test compares: the location and age of every thin-th sample, and the
// log-likelihood and the genealogy's height where the test records them.
struct Draws {
  std::vector<double> location;
  std::vector<double> age;
  std::vector<double> loglik;     // of the sample file's lines in the sampling iterations
  std::vector<double> root_time;  // the genealogy's height
};

// Every thin-th sample of every chain.
inline Draws thinned(const RunState& state, std::size_t thin) {
  Draws d;
  for (const Chain& chain : state.chains) {
    for (std::size_t k = thin - 1; k < chain.record.locsamples.size(); k += thin) {
      d.location.push_back(chain.record.locsamples[k]);
      d.age.push_back(chain.record.agesamples[k]);
    }
  }
  return d;
}

// The two-sample Kolmogorov-Smirnov tests at level `alpha` that the age draws and the
// location draws of `a` and `b` agree: the critical value and both distances recorded, each
// distance below the critical value.
inline void expect_same_age_and_location(const Draws& a, const Draws& b, double alpha) {
  const double critical = ks_critical(alpha, a.age.size(), b.age.size());
  const double d_age = ks_statistic(a.age, b.age);
  const double d_location = ks_statistic(a.location, b.location);
  testing::Test::RecordProperty("critical", std::to_string(critical));
  testing::Test::RecordProperty("age", std::to_string(d_age));
  testing::Test::RecordProperty("location", std::to_string(d_location));
  EXPECT_LT(d_age, critical);
  EXPECT_LT(d_location, critical);
}

// Data with missing alleles under each kind of data, two chains: what the auditor is run on.
inline std::vector<std::string> audited_inputs() {
  return {haplotype_example({{"# chromosomes\n4", "# chromosomes\n8"},
                             {"runs\n1", "runs\n2"},
                             {"3 1 1\n1 2 1\n", "3 1 1\n1 2 -1\n2 -1 -1\n1 1 2\n1 2 2\n"}}),
          genotype_example({{"Iterations\n40", "Iterations\n400"}, {"1 1 2 1 1 3\n", "1 -1 2 1 -1 3\n"}}),
          genotype_example({{"Genetic model\n0", "Genetic model\n1"},
                            {"Iterations\n40", "Iterations\n400"},
                            {"1 1 2 1 1 3\n", "1 -1 2 1 -1 3\n"}})};
}

// Iteration i of chain c on its streams, the auditor after every step: a rebuilt genealogy
// at every 50th iteration, then every move of the exploring sampler. The caller stops at a
// fatal failure (HasFatalFailure).
inline void audited_iteration(RunContext& ctx, int c, ChainStreams& streams, int i) {
  if (i % 50 == 49) {
    ChainContext chain = ctx.chain_context(c, streams.rng, streams.shuffle);
    try_rebuilt_genealogy(chain);
    ASSERT_EQ(audit_chain(ctx, c), "") << "iteration " << i << ", after a rebuilt genealogy";
  }
  run_explore_moves(ctx, c, streams, i, ExploreMoves{}, [&](const char* move) {
    ASSERT_EQ(audit_chain(ctx, c), "") << "iteration " << i << ", after the " << move << " move";
  });
}

// The exploring sampler's chains at their start: the steps settled, each chain on its
// streams from the run's seed with a genealogy built from the data, and a ladder of
// `companions` companions for each.
struct ExploreStart {
  std::vector<ChainStreams> streams;
  std::vector<Ladder> ladders;
};

inline ExploreStart start_with_companions(RunContext& ctx, int companions) {
  const int chains = ctx.pset().nchains;
  settle_steps(ctx.steps, ctx.pset(), ctx.screen);
  const std::uint64_t seed = explore_seed(ctx);
  ExploreStart start;
  start.streams = recorded_chain_streams(seed, chains);
  build_starting_genealogies(ctx, start.streams);
  start.ladders = std::vector<Ladder>(static_cast<std::size_t>(chains), Ladder(companions));
  add_companions(ctx, start.ladders, seed);
  return start;
}

}  // namespace hapfine::testing_support
