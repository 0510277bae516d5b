// The founder-lineage estimates by hand: the posterior of a count, the fixture's figures
// (8 chromosomes, 42 samples), the co-lineage order on a small example, the wording for each
// kind of unit, and several runs' tables pooled.
#include "report/founder_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "report/combine_runs.h"
#include "report_fixtures.h"

namespace hapfine::report {
namespace {

bool contains(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

TEST(ReportFounderSummary, ReadsModeMeanAndCentralIntervalOffACount) {
  // 40 samples: 1 at 0, 30 at 1, 8 at 2, 1 at 5. F(0) = 0.025, F(2) = 0.975.
  const CountPosterior c = count_posterior({{0, 1}, {1, 30}, {2, 8}, {5, 1}});
  EXPECT_EQ(c.mode, 1);
  EXPECT_DOUBLE_EQ(c.mean, (30 + 16 + 5) / 40.0);
  EXPECT_EQ(c.low, 0);
  EXPECT_EQ(c.high, 2);
  // Equally frequent values: the smaller is the mode; one sample short of 2.5% moves the bound.
  const CountPosterior d = count_posterior({{3, 1}, {4, 50}, {6, 50}});
  EXPECT_EQ(d.mode, 4);
  EXPECT_EQ(d.low, 4);
  EXPECT_EQ(d.high, 6);
  EXPECT_EQ(count_posterior({{7, 3}}).low, 7);
}

TEST(ReportFounderSummary, FiguresOfTheFixtureByHand) {
  const RunResults r = testing::fixture_results("founders");
  const std::optional<FounderSummary> f = summarise_founders(r);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->samples, 42);
  EXPECT_EQ(f->kind, UnitKind::kChromosome);
  // Main-founder counts 4, 5, 31, 4, 38, 38, 37, 8 of 42.
  EXPECT_DOUBLE_EQ(f->main_chromosomes_mean, 165.0 / 42);
  EXPECT_DOUBLE_EQ(f->main_share_mean, 165.0 / 42 / 8);
  ASSERT_TRUE(f->lineages);
  // Lineages 2: 8 samples, 3: 19, 4: 12, 5: 3.
  EXPECT_EQ(f->lineages->lineages.mode, 3);
  EXPECT_DOUBLE_EQ(f->lineages->lineages.mean, (2 * 8 + 3 * 19 + 4 * 12 + 5 * 3) / 42.0);
  EXPECT_EQ(f->lineages->lineages.low, 2);
  EXPECT_EQ(f->lineages->lineages.high, 5);
  // Clades 0: 4 + 6 + 2 = 12, 1: 7 + 15 + 6 + 1 = 29, 2: 1.
  EXPECT_EQ(f->lineages->clades.mode, 1);
  EXPECT_DOUBLE_EQ(f->lineages->clades.mean, (29 + 2) / 42.0);
  ASSERT_EQ(f->pairs.size(), 10u);
  EXPECT_DOUBLE_EQ(f->pairs[4].share, 24.0 / 42);

  const std::vector<const UnitEstimate*> least = least_likely_units(*f, 3);
  ASSERT_EQ(least.size(), 3u);
  EXPECT_EQ(least[0]->individual, 1);  // 4 of 42, before chromosome 4 with as many: input order
  EXPECT_EQ(least[1]->individual, 4);
  EXPECT_EQ(least[2]->individual, 2);

  const std::string text = founders_text(*f, "1.02");
  EXPECT_TRUE(contains(text, "  disease chromosomes from the main founder with probability 0.5 or more: 4 of 8 (50%)\n"))
      << text;
  EXPECT_TRUE(contains(text, "  chromosomes in the main founder's lineage: posterior mean 3.929 of 8 (49.11%)\n"));
  EXPECT_TRUE(contains(text, "  further lineages holding chromosomes: mode 3, mean 3.238, 95% interval 2 to 5; R-hat 1.02\n"));
  EXPECT_TRUE(contains(text, "  least likely from the main founder: chromosome 1 (0.09524), chromosome 4 (0.09524), "
                             "chromosome 2 (0.119), chromosome 8 (0.1905), chromosome 3 (0.7381)\n"));
  EXPECT_TRUE(contains(text, "  pairs in one further lineage in half the samples or more: 1 (of 10 pairs ever together)\n"));
  EXPECT_EQ(founders_sentence(*f),
            "Founder lineages: 4 of the 8 disease chromosomes descend from the main founder with a probability of 0.5 "
            "or more; on average 49.11% of the disease chromosomes lie in the main founder's lineage, beside 3.238 "
            "further lineages (posterior mean).");
}

TEST(ReportFounderSummary, OrdersTheCoLineageMatrixBySingleLinkage) {
  // Strongest first: 2-5 (0.9) join; 1-3 (0.8) join; 3-4 (0.6): 4 goes after 3, [1, 3, 4]; 1-2 (0.3):
  // [1, 3, 4] turned so that 1 is at its end, [4, 3, 1], then [2, 5]. 6-7 (0.04) is below the
  // threshold, so 6 and 7 are not shown.
  const std::vector<PairShare> pairs = {
      {1, 2, 0, 0.3}, {1, 3, 0, 0.8}, {2, 5, 0, 0.9}, {3, 4, 0, 0.6}, {6, 7, 0, 0.04}, {8, 9, 0, 0.5}};
  EXPECT_EQ(co_lineage_order(pairs, 0.05, 100), (std::vector<long long>{4, 3, 1, 2, 5, 8, 9}));
  // The largest clusters first; with a threshold above 0.3 the two of 1-3-4 and 2-5 split.
  EXPECT_EQ(co_lineage_order(pairs, 0.35, 100), (std::vector<long long>{1, 3, 4, 2, 5, 8, 9}));
  // At most 3 units: those with the strongest shares (2 and 5 at 0.9, 1 and 3 at 0.8: 1 by number);
  // 2-5 join, then 1-2 puts the cluster of 1 first, 1 meeting 2.
  EXPECT_EQ(co_lineage_order(pairs, 0.05, 3), (std::vector<long long>{1, 2, 5}));
  EXPECT_TRUE(co_lineage_order({}, 0.05, 100).empty());
}

RunResults model_one_run() {
  RunResults r;
  RunLog log;
  log.settings.genotypes = true;
  log.settings.genetic_model = 1;
  log.settings.founders = true;
  log.settings.expected_lineages = 2;
  r.log.data = log;
  // Individual 1: at least one chromosome in 9 of 10 samples, both in 6; individual 2: 2 and 0.
  r.founder_units.data =
      std::vector<FounderUnit>{{1, 1, 9, 10, 0.9, 2}, {1, 2, 6, 10, 0.6, 3}, {2, 1, 2, 10, 0.2, 4}, {2, 2, 0, 10, 0, 5}};
  return r;
}

TEST(ReportFounderSummary, UnderGeneticModelOneCountsIndividualsAndBothChromosomes) {
  const std::optional<FounderSummary> f = summarise_founders(model_one_run());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, UnitKind::kTwoRows);
  // Each individual's expected number of chromosomes from the main founder: 0.9 + 0.6 and 0.2 + 0.
  EXPECT_DOUBLE_EQ(f->main_chromosomes_mean, 1.7);
  EXPECT_DOUBLE_EQ(f->main_share_mean, 1.7 / 4);
  EXPECT_EQ(headline_units(*f).size(), 2u);
  EXPECT_EQ(least_likely_units(*f, 5).front()->individual, 2);
  const std::string text = founders_text(*f, "not available");
  EXPECT_TRUE(contains(text, "individuals with at least one chromosome from the main founder, probability 0.5 or more: "
                             "1 of 2 (50%)\n"))
      << text;
  EXPECT_TRUE(contains(text, "individuals with both chromosomes from the main founder, probability 0.5 or more: 1 of 2"));
  EXPECT_TRUE(contains(text, "least likely from the main founder: individual 2 (0.2), individual 1 (0.9)\n"));
  EXPECT_TRUE(contains(founders_sentence(*f), "1 of the 2 individuals carry at least one chromosome that descends"));
}

TEST(ReportFounderSummary, PoolsTheCountsOfSeveralRuns) {
  RunResults a = model_one_run();
  RunResults b = model_one_run();
  a.input_name = "a.txt";
  b.input_name = "b.txt";
  (*b.founder_units.data)[0].main_founder = 10;
  (*b.founder_units.data)[0].probability = 1;
  a.lineage_counts.data = std::vector<LineageCount>{{0, 1, 4, 2}, {1, 0, 6, 3}};
  b.lineage_counts.data = std::vector<LineageCount>{{0, 1, 10, 2}};
  a.pair_counts.data = std::vector<PairCount>{{1, 2, 3, 10, 2}};
  b.pair_counts.data = std::vector<PairCount>{};
  EXPECT_TRUE(check_same_units(a, b).is_ok());
  RunResults pooled;
  pool_founder_tables({a, b}, pooled);
  ASSERT_TRUE(pooled.founder_units.data);
  const FounderUnit& first = pooled.founder_units.data->front();
  EXPECT_EQ(first.main_founder, 19);
  EXPECT_EQ(first.samples, 20);
  EXPECT_DOUBLE_EQ(first.probability, 0.95);
  ASSERT_EQ(pooled.lineage_counts.data->size(), 2u);
  EXPECT_EQ(pooled.lineage_counts.data->front().samples, 14);  // 0 singles, 1 clade: 4 + 10
  EXPECT_EQ(pooled.lineage_counts.data->back().samples, 6);
  ASSERT_EQ(pooled.pair_counts.data->size(), 1u);
  EXPECT_EQ(pooled.pair_counts.data->front().together, 3);
  EXPECT_EQ(pooled.pair_counts.data->front().samples, 20);  // b's samples count, with the pair never together

  (*b.founder_units.data)[3].individual = 3;
  EXPECT_EQ(check_same_units(a, b).text(),
            "a.txt and b.txt can't be combined: their founder tables list different units (a.txt.founders.tsv line "
            "5: individual 2 chromosome 2; b.txt.founders.tsv line 5: individual 3 chromosome 2)\n");
  b.founder_units.data->pop_back();
  EXPECT_EQ(check_same_units(a, b).text(),
            "a.txt and b.txt can't be combined: their founder tables list different units (a.txt.founders.tsv line "
            "5: individual 2 chromosome 2; b.txt.founders.tsv ends after 3 units)\n");
}

}  // namespace
}  // namespace hapfine::report
