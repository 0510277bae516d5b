// Every move keeps the chain consistent: the auditor recomputes every cached term after
// every move of a few hundred iterations, on haplotype and genotype data under both genetic
// models with missing alleles and two chains, with and without flipall. Observed alleles
// never change; imputed ones stay negative and inside their locus.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "../test_inputs.h"
#include "chain_test_support.h"
#include "sampler/audit.h"
#include "sampler/loop.h"

namespace hapfine {
namespace {

using testing_support::TestRun;

struct AuditCase {
  std::string name;
  std::string text;
};

std::string flip(std::string text, int flipall) {
  const std::string from = text.find("Flip all loci\n0") != std::string::npos ? "Flip all loci\n0" : "Flip all loci\n1";
  return testing_support::edited(text, {{from, "Flip all loci\n" + std::to_string(flipall)}});
}

std::vector<AuditCase> audit_cases() {
  const std::string haplotypes = testing_support::haplotype_example(
      {{"# chromosomes\n4", "# chromosomes\n8"},
       {"runs\n1", "runs\n2"},
       {"haplotypes\n100 10 1 0 0", "haplotypes\n100 10 1 1 1"},
       {"3 1 1\n1 2 1\n", "3 1 1\n1 2 -1\n2 -1 -1\n1 1 2\n1 2 2\n"}});
  const std::string genotypes0 =
      testing_support::genotype_example({{"Iterations\n40", "Iterations\n400"}, {"1 1 2 1 1 3\n", "1 -1 2 1 -1 3\n"}});
  const std::string genotypes1 = testing_support::genotype_example(
      {{"Genetic model\n0", "Genetic model\n1"}, {"Iterations\n40", "Iterations\n400"}, {"1 1 2 1 1 3\n", "1 -1 2 1 -1 3\n"}});
  std::vector<AuditCase> cases;
  for (int f : {0, 1}) {
    const std::string suffix = f ? "_flipall" : "";
    cases.push_back({"haplotypes" + suffix, flip(haplotypes, f)});
    cases.push_back({"genotypes_model0" + suffix, flip(genotypes0, f)});
    cases.push_back({"genotypes_model1" + suffix, flip(genotypes1, f)});
  }
  return cases;
}

// The observed (positive) alleles of each individual at each locus, as a sorted list: the
// phase may move them between an individual's chromosomes but never change them.
std::map<std::pair<int, int>, std::vector<double>> observed_alleles(const GenealogyMatrix& m) {
  const MatrixShape& s = m.shape();
  std::map<std::pair<int, int>, std::vector<double>> observed;
  for (int r = 0; r < m.rows(); ++r) {
    if (!m.is_leaf(r)) continue;
    const int individual = s.has_partner ? std::min(r, static_cast<int>(m.at(r, kPartner))) : r;
    for (int j = 0; j < s.TOTLOCI; ++j) {
      auto& values = observed[{individual, j % s.nloci}];
      if (m.allele(r, j) > 0) values.push_back(m.allele(r, j));
      std::sort(values.begin(), values.end());
    }
  }
  return observed;
}

std::string check_imputed(const GenealogyMatrix& m, const std::vector<int>& maxall) {
  for (int r = 0; r < m.rows(); ++r) {
    for (int j = 0; j < m.shape().TOTLOCI; ++j) {
      const double a = m.allele(r, j);
      const int locus = j % m.shape().nloci;
      if (a < 0 && (-a < 1 || -a > maxall[locus] || a != std::floor(a))) return "bad imputed allele";
    }
  }
  return "";
}

class MoveAudit : public testing::TestWithParam<AuditCase> {};

TEST_P(MoveAudit, EveryMoveKeepsTheChainConsistent) {
  TestRun run(GetParam().text);
  RunContext& ctx = *run.ctx;
  const int chains = ctx.pset().nchains;
  ASSERT_GE(chains, 2);
  ASSERT_TRUE(ctx.state.has_missing);
  std::vector<std::map<std::pair<int, int>, std::vector<double>>> observed;
  for (int c = 0; c < chains; ++c) {
    ASSERT_EQ(audit_chain(ctx, c), "") << "after initialisation";
    observed.push_back(observed_alleles(ctx.chain(c).state.treemat));
  }
  for (int i = 0; i < 300; ++i) {
    for (int c = 0; c < chains; ++c) {
      run_moves(ctx, c, i, [&](const char* move) {
        const std::string fault = audit_chain(ctx, c);
        ASSERT_EQ(fault, "") << "iteration " << i << ", after the " << move << " move";
        ASSERT_EQ(observed_alleles(ctx.chain(c).state.treemat), observed[c]) << "iteration " << i << ", " << move;
        ASSERT_EQ(check_imputed(ctx.chain(c).state.treemat, ctx.input.maxall), "") << "iteration " << i << ", " << move;
      });
      if (HasFatalFailure()) return;
    }
  }
  // The moves did something.
  EXPECT_GT(ctx.chain(0).record.tallies[MoveId::kGenealogy].accepted +
                ctx.chain(0).record.tallies[MoveId::kInternalNodes].accepted,
            0);
}

INSTANTIATE_TEST_SUITE_P(Data, MoveAudit, testing::ValuesIn(audit_cases()),
                         [](const testing::TestParamInfo<AuditCase>& p) { return p.param.name; });

// The auditor looks at each chain's own location, age, ancestral haplotype and frequencies.
TEST(ChainAudit, FindsABrokenValueOfTheChainItself) {
  const std::vector<AuditCase> cases = audit_cases();
  const auto broken = [&](const std::function<void(Chain&)>& edit) {
    TestRun run(cases[0].text);
    edit(run.ctx->chain(1));
    EXPECT_EQ(audit_chain(*run.ctx, 0), "");
    return audit_chain(*run.ctx, 1);
  };
  EXPECT_NE(broken([](Chain& c) { c.state.root_haplotype[0] = 0; }).find("ancestral allele 0 at marker 1"),
            std::string::npos);
  EXPECT_NE(broken([](Chain& c) { c.state.root_haplotype.pop_back(); }).find("ancestral haplotype"), std::string::npos);
  EXPECT_NE(broken([](Chain& c) { c.state.location = 1e9; }).find("location outside"), std::string::npos);
  EXPECT_NE(broken([](Chain& c) { c.state.age = -5; }).find("age outside"), std::string::npos);
  // A changed frequency or location shows in the stored terms.
  EXPECT_NE(broken([](Chain& c) { c.state.frequencies(1, 0) *= 0.5; }), "");
  EXPECT_EQ(broken([](Chain&) {}), "");
}

// Two chains share no state that a move writes: chain 1 advanced alone, from a copy of the
// stream it would have met, ends exactly where it ends when the chains alternate.
TEST(ChainAudit, ChainsShareNoStateThatAMoveWrites) {
  const std::string text = audit_cases()[1].text;  // genotypes, genetic model 0, missing alleles
  TestRun together(text);
  TestRun alone(text);
  RandomStream& rng = alone.rng;
  ShuffleStream& shuffle = alone.shuffle;
  for (int i = 0; i < 50; ++i) {
    for (int c = 0; c < 2; ++c) {
      // Chain 0's moves happen in `together` only; `alone` replays chain 1 on the stream
      // state that chain 1 meets there.
      if (c == 1) rng = together.rng, shuffle = together.shuffle;
      run_moves(*together.ctx, c, i);
      if (c == 1) run_moves(*alone.ctx, 1, i);
    }
  }
  const Chain& a = together.ctx->chain(1);
  const Chain& b = alone.ctx->chain(1);
  EXPECT_EQ(a.state.treemat.cells(), b.state.treemat.cells());
  EXPECT_EQ(a.state.location, b.state.location);
  EXPECT_EQ(a.state.age, b.state.age);
  EXPECT_EQ(a.state.working_age, b.state.working_age);
  EXPECT_EQ(a.state.root_haplotype, b.state.root_haplotype);
  EXPECT_EQ(a.state.frequencies.values, b.state.frequencies.values);
  EXPECT_EQ(a.state.loglik, b.state.loglik);
  EXPECT_EQ(audit_chain(*alone.ctx, 1), "");
  EXPECT_GT(a.record.tallies[MoveId::kGenealogy].accepted, 0);
}

}  // namespace
}  // namespace hapfine
