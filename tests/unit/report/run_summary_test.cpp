// The answer in numbers and words: the convergence verdict for every kind of last psrf, the
// wording of intervals and flanking markers, and the plain-text summary of the fixture runs.
#include "report/run_summary.h"

#include <gtest/gtest.h>

#include <cmath>

#include "report_fixtures.h"

namespace hapfine::report {
namespace {

using testing::fixture_results;

// Checks the numbers of a RunSummary and the sentences made from them. Small hand-built traces and
// maps reach the edge cases of convergence, flanking markers and genome positions, while the
// fixture runs go through summarise_run and then summary_text as a whole. Here the psrf values get
// iterations 0, 10, 20 and so on, and they are dropped when there is one chain, since the
// statistic compares chains. Genome positions depend on base pairs being present in the summary;
// without them the same functions fall back to Morgans alone. Whole summaries are checked by
// literal pieces, so spacing and line breaks count.
RunResults with_psrf(std::vector<double> psrf, int chains = 2) {
  RunResults r;
  SampleTrace trace;
  trace.chains.resize(chains);
  for (std::size_t i = 0; i < psrf.size(); ++i) trace.iterations.push_back(static_cast<long long>(10 * i));
  if (chains > 1) trace.psrf = std::move(psrf);
  r.samples.data = trace;
  return r;
}

struct VerdictCase {
  double psrf;
  Verdict verdict;
  std::string text;
};

TEST(ReportSummary, GivesAPlainVerdictForTheLastPsrf) {
  // The limit itself does not pass: 1.0999 agrees and 1.1 disagrees. Zero and NaN need verdicts of
  // their own, because 0 is below 1.1 without saying anything about agreement, and comparisons
  // with NaN are false.
  const VerdictCase cases[] = {
      {1.02, Verdict::kAgree, "1.02 (below 1.1)"},
      {1.0999, Verdict::kAgree, "1.0999 (below 1.1)"},
      {1.1, Verdict::kDisagree, "1.1 (1.1 or above)"},
      {2.5, Verdict::kDisagree, "2.5 (1.1 or above)"},
      {INFINITY, Verdict::kDisagree, "inf (1.1 or above)"},
      {NAN, Verdict::kUndefined, "nan: undefined (the mutation location did not vary within the chains)"},
      {0, Verdict::kNotComputed, "0: not computed yet (the run stopped before its first computation)"},
  };
  for (const auto& c : cases) {
    // The leading 0 and 3.0 would give other verdicts than most cases expect, so only the last
    // value may count. It is the third, at iteration 2 x 10 = 20.
    const Convergence conv = read_convergence(with_psrf({0, 3.0, c.psrf}));
    EXPECT_EQ(conv.verdict, c.verdict) << c.psrf;
    EXPECT_EQ(conv.iteration, 20);
    EXPECT_EQ(convergence_text(conv), c.text) << c.psrf;
  }
}

TEST(ReportSummary, HasNoPsrfForOneChainOrWithoutATrace) {
  EXPECT_EQ(read_convergence(with_psrf({0, 0}, 1)).verdict, Verdict::kOneChain);
  EXPECT_EQ(read_convergence(RunResults{}).verdict, Verdict::kNoTrace);
  // A trace with two chains but no iterations is treated like no trace at all, not as a psrf yet
  // to be computed.
  EXPECT_EQ(read_convergence(with_psrf({})).verdict, Verdict::kNoTrace);
}

TEST(ReportSummary, WordsIntervalsAndMarkers) {
  EXPECT_EQ(intervals_text({}), "none");
  EXPECT_EQ(intervals_text({{0.01, 0.02}}), "[0.01, 0.02]");
  EXPECT_EQ(intervals_text({{1, 2}, {3, 4}, {5, 6}}), "[1, 2], [3, 4] and [5, 6]");
  const std::vector<double> map = {0, 0.005, 0.01};
  // Markers are numbered from 1, so 0.007 lies between the second and third entries of the map.
  EXPECT_EQ(flanks_text(0.007, map), "between marker 2 (0.005) and marker 3 (0.01)");
  // A position equal to a marker's is worded as being at it, not between it and a neighbour.
  EXPECT_EQ(flanks_text(0.005, map), "at marker 2 (0.005)");
  EXPECT_EQ(flanks_text(-0.001, map), "left of marker 1 (0)");
  EXPECT_EQ(flanks_text(0.02, map), "right of marker 3 (0.01)");
  // With no map there is nothing to name, and the text is empty instead of an error.
  EXPECT_EQ(flanks_text(0.02, {}), "");
  EXPECT_EQ(coverage_text(0.95), "95%");
  EXPECT_EQ(coverage_text(0.9), "90%");
}

// Markers 3 and 4 share a map position; the base pairs are hand-picked round numbers.
RunSummary genome_summary(const std::string& chrom) {
  RunSummary s;
  // Base pairs and ids below run parallel to this map, one per marker in the same order. The
  // repeated 0.01 makes one map position stand for two base pairs.
  s.markers = {0, 0.005, 0.01, 0.01, 0.02};
  s.genome = {chrom,
              {117000000, 117050000, 117100000, 117150000, 117250000},
              {"rs1", "rs2", "rs3", "rs4", "rs5"},
              "input.txt.markers.tsv"};
  return s;
}

TEST(ReportSummary, WordsPositionsAndRegionsOnTheGenome) {
  const RunSummary s = genome_summary("chr7");
  ASSERT_TRUE(has_genome(s));
  // Within a gap the base pairs follow the map linearly: 0.0025 is half of 0.005, so 117,000,000 +
  // 25,000. For 0.015 the gap starts at marker 4, 117,150,000 + 50,000; starting from marker 3
  // would give 117,175,000. Outside the map no base pair is made up, and only the distance is
  // given: 0.025 - 0.02 = 0.005.
  const struct {
    double morgans;
    const char* text;
  } points[] = {
      {0.0025, "chr7:117,025,000"},  // halfway from marker 1 to marker 2
      {0.01, "chr7:117,100,000"},    // at markers 3 and 4: the first, the one "at marker 3" names
      {0.015, "chr7:117,200,000"},   // halfway from marker 4 to marker 5
      {-0.0015, "0.0015 Morgans beyond marker 1"},
      {0.025, "0.005 Morgans beyond marker 5"},
  };
  for (const auto& p : points) EXPECT_EQ(genome_text(locate(s, p.morgans), s.genome), p.text) << p.morgans;
  // Unlike a single point, an interval ending on the shared position takes the outer base pair: an
  // upper bound of 0.01 gives marker 4's 117,150,000, a lower bound gives marker 3's 117,100,000.
  // An end off the map turns the range into a "from ... to" sentence.
  const struct {
    Interval piece;
    const char* text;
  } pieces[] = {
      {{0.0025, 0.015}, "chr7:117,025,000-117,200,000"},
      {{0.005, 0.01}, "chr7:117,050,000-117,150,000"},  // an upper bound at markers 3 and 4 spans both
      {{0.01, 0.02}, "chr7:117,100,000-117,250,000"},   // and so does a lower bound there
      {{-0.001, 0.0025}, "from 0.001 Morgans beyond marker 1 to chr7:117,025,000"},
      {{0.015, 0.03}, "from chr7:117,200,000 to 0.01 Morgans beyond marker 5"},
  };
  for (const auto& p : pieces) EXPECT_EQ(genome_interval_text(p.piece, s), p.text) << p.piece.low;
  // The Morgans come first and the genome range follows in brackets, piece by piece, so one piece
  // may be a plain range and the next run beyond the map.
  EXPECT_EQ(intervals_on_genome_text({{0.0025, 0.015}, {0.015, 0.03}}, s),
            "[0.0025, 0.015] (chr7:117,025,000-117,200,000) and [0.015, 0.03] (from chr7:117,200,000 to 0.01 "
            "Morgans beyond marker 5)");
  EXPECT_EQ(intervals_on_genome_text({}, s), "none");
  // With ids the brackets hold the id and then the position; with an empty list, as checked
  // further down, the position stands alone.
  EXPECT_EQ(flanks_text(0.0025, s.markers, s.genome.ids), "between marker 1 (rs1, 0) and marker 2 (rs2, 0.005)");
  EXPECT_EQ(flanks_text(0.01, s.markers, s.genome.ids), "at marker 3 (rs3, 0.01)");
  EXPECT_EQ(flanks_text(-1, s.markers, s.genome.ids), "left of marker 1 (rs1, 0)");
  EXPECT_EQ(flanks_text(0.0025, s.markers, {}), "between marker 1 (0) and marker 2 (0.005)");

  // A table that names no chromosome ("." from a table without one) gives plain base pairs.
  const RunSummary unnamed = genome_summary(".");
  // The unit bp takes the place of the chromosome, since a bare number would not say what it
  // counts.
  EXPECT_EQ(genome_text(locate(unnamed, 0.0025), unnamed.genome), "117,025,000 bp");
  EXPECT_EQ(genome_interval_text({0.0025, 0.015}, unnamed), "117,025,000-117,200,000 bp");

  // Without the base pairs, the intervals read as they always did.
  RunSummary plain = s;
  // Emptying the genome while keeping the markers shows that has_genome goes by the genome data
  // and not by the map.
  plain.genome = {};
  EXPECT_FALSE(has_genome(plain));
  EXPECT_EQ(intervals_on_genome_text({{0.0025, 0.015}}, plain), "[0.0025, 0.015]");
}

TEST(ReportSummary, EstimatesEveryChainAndTheirPool) {
  const RunResults r = fixture_results("two_chains");
  const RunSummary s = summarise_run(r);
  // Both optionals are dereferenced below, so the test has to stop here if either is missing.
  ASSERT_TRUE(s.location && s.age);
  ASSERT_EQ(s.location->chains.size(), 2u);
  EXPECT_DOUBLE_EQ(s.location->chains[0]->mode, 0.0112235);
  EXPECT_DOUBLE_EQ(s.location->chains[1]->mode, 0.0144823);
  // Pooling keeps ten bars for the two chains together and does not string their bars one after
  // another.
  EXPECT_EQ(s.location->pooled_histogram.bars.size(), 10u);
  ASSERT_TRUE(s.location->pooled.has_value());
  // The pooled mean weighs the two chains' 200 samples each equally.
  EXPECT_NEAR(s.location->pooled->mean, (s.location->chains[0]->mean + s.location->chains[1]->mean) / 2, 1e-12);
  EXPECT_DOUBLE_EQ(s.coverage, 0.95);
  // This verdict comes from the psrf alone, 1.03965 in this fixture. The summary's headline for
  // the same run still says "not converged", as it also weighs the effective sample size and
  // R-hat.
  EXPECT_EQ(s.convergence.verdict, Verdict::kAgree);
}

TEST(ReportSummary, CountsThePooledSamplesAsTheChainsTotalsForLocationAndAge) {
  const RunResults r = fixture_results("two_chains");
  const RunSummary s = summarise_run(r);
  ASSERT_TRUE(s.location && s.location->pooled && s.age && s.age->pooled);
  // Taking addresses of the optionals' contents lets one loop check both quantities without
  // copying them. The sum is 200 + 200, the 400 that the headline quotes.
  for (const QuantityEstimates* q : {&*s.location, &*s.age}) {
    EXPECT_EQ(q->pooled->samples, q->chains[0]->samples + q->chains[1]->samples);
  }
  // Location and age are sampled by the same run, so their totals must match as well.
  EXPECT_EQ(s.location->pooled->samples, s.age->pooled->samples);
}

TEST(ReportSummary, PrintsTheAnswerWithUnitsForTheTerminal) {
  const RunResults r = fixture_results("two_chains");
  const std::string text = summary_text(r, summarise_run(r), "input.txt.html");
  // Lines that must follow one another are joined in one piece. The units line, a blank line, the
  // verdict and the first estimate form such a piece, which fixes the verdict above the estimates.
  // Centimorgans are 100 times Morgans: 0.01506 becomes 1.506. The psrf line and the blank line
  // after it show that nothing else follows on its heels.
  for (const char* expected : {
           "hapfine report of input.txt, written to input.txt.html\n",
           // The verdict with its reasons is the headline, above the estimates.
           "Locations are in Morgans, the map units of the input file; ages in generations.\n\nVerdict: not "
           "converged (lowest effective sample size 13 of 400, for the log posterior; R-hat 1.111 for the mutation "
           "age, 1.1 or above).\nThe mutation most probably lies at ",
           "The mutation most probably lies at 0.01506 Morgans, 1.506 cM (posterior mode, pooled over 2 chains), between "
           "marker 3 (0.01) and marker 4 (0.02). Its 95% highest-density region is [0.009304, 0.01954]",
           "The mutation arose about 130.9 generations ago (posterior mode;",
           // The psrf is one line of the diagnostics, a value with no verdict of its own.
           "  psrf, the program's statistic of the mutation location (at iteration 249): 1.03965 (below 1.1)\n\n",
           "Mutation location (Morgans)\n  chain 1: mode 0.01122, median 0.01305, mean 0.01367; 95% region "
           "[0.009304, 0.01954]; mode between marker 3 (0.01) and marker 4 (0.02)\n",
           "  pooled: mode 0.01506,",
           "Mutation age (generations)\n  chain 1: mode 130.6, median 126.8, mean 136.9; 95% region [56.28, 234.7] "
           "and [294.1, 323.9]\n",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << text;
  }
  // All files of this fixture can be used, so the heading itself must be absent, not just its
  // entries.
  EXPECT_EQ(text.find("Left out"), std::string::npos);
}

// two_chains beside a table at 117,000,000 + 10,000,000 m bp (report_fixtures.h): pooled mode
// 0.01506330222 M, its region 0.00930364222 to 0.01954303778 M; chain 1's region 0.00930364778
// to 0.01954306222 M, its mode 0.0112235 M.
TEST(ReportSummary, PrintsTheGenomePositionsWithAMarkerTable) {
  const RunResults r = testing::fixture_results_with_markers("two_chains");
  const std::string text = summary_text(r, summarise_run(r), "input.txt.html");
  // Base pairs come from the unrounded estimates, not from the four digits printed beside them.
  // The pooled mode 0.01506330222 times 10,000,000 is 150,633.02, hence 117,150,633, where the
  // printed 0.01506 would give 117,150,600. Rounding is to the nearest: the pooled upper bound
  // ends in 195,430.38 and gives 430, chain 1's in 195,430.62 and gives 431.
  for (const char* expected : {
           "Locations are in Morgans, the map units of the input file; ages in generations.\nGenome positions "
           "(chr7) are interpolated linearly in the map between the neighbouring markers of input.txt.markers.tsv; "
           "beyond the end markers only the distance from the end marker is given.\n\nVerdict: ",
           "The mutation most probably lies at 0.01506 Morgans (chr7:117,150,633), 1.506 cM (posterior mode, pooled "
           "over 2 chains), between marker 3 (rs3, 0.01) and marker 4 (rs4, 0.02). Its 95% highest-density region "
           "is [0.009304, 0.01954] (chr7:117,093,036-117,195,430); median ",
           "Mutation location (Morgans)\n  chain 1: mode 0.01122, median 0.01305, mean 0.01367; 95% region "
           "[0.009304, 0.01954]; mode between marker 3 (rs3, 0.01) and marker 4 (rs4, 0.02)\n    on the genome: "
           "mode chr7:117,112,235, median chr7:117,13",
           "; 95% region chr7:117,093,036-117,195,431\n  chain 2: ",
           // The age has no place on the genome.
           "Mutation age (generations)\n  chain 1: mode 130.6, median 126.8, mean 136.9; 95% region [56.28, 234.7] "
           "and [294.1, 323.9]\n  chain 2",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << text;
  }
  EXPECT_EQ(text.find("Left out"), std::string::npos);

  // Without a table, or with one the report does not use (here on two chromosomes), the
  // summary is the one without genome positions, and the latter says why in "Left out".
  const RunResults plain = fixture_results("two_chains");
  const std::string without = summary_text(plain, summarise_run(plain), "input.txt.html");
  // Neither the introductory sentence nor a marker id may appear without a table.
  EXPECT_EQ(without.find("genome"), std::string::npos);
  EXPECT_EQ(without.find("rs3"), std::string::npos);
  std::vector<MarkerRow> rows = testing::fixture_marker_rows();
  // Index 1 is marker 2 in the message, and one foreign chromosome is enough to refuse the table.
  rows[1].chrom = "chr8";
  RunResults refused = fixture_results("two_chains");
  use_marker_table(rows, "input.txt.markers.tsv", refused);
  const std::string refused_text = summary_text(refused, summarise_run(refused), "input.txt.html");
  // The unrefused text has no "Left out:", so find returns npos and substr keeps all of it. The
  // refused one must therefore match the whole plain summary up to that heading.
  EXPECT_EQ(refused_text.substr(0, refused_text.find("Left out:")), without.substr(0, without.find("Left out:")));
  EXPECT_NE(refused_text.find("Left out:\n  input.txt.markers.tsv places marker 1 on chromosome chr7 and marker 2 on "
                              "chr8: base-pair positions are not shown"),
            std::string::npos)
      << refused_text;
}

TEST(ReportSummary, PlacesALocationThatWasNeverUpdatedOnTheGenome) {
  // The summary is built by hand because the estimate has to be a single value on a map with
  // genome positions.
  RunSummary s = genome_summary("chr7");
  PosteriorEstimate fixed;
  fixed.samples = 10;
  fixed.mode = fixed.median = fixed.mean = 0.0025;  // halfway from marker 1 to marker 2
  // This flag replaces the usual mode, median and region with one sentence, since a value that
  // never changed has no spread to describe.
  fixed.single_value = true;
  // The members are the chains' estimates, the pooled histogram and the pooled estimate. The
  // histogram can stay empty, as the wording needs only the estimates.
  s.location = QuantityEstimates{{fixed}, {}, fixed};
  // Empty results are enough here: the sentences checked are made from the summary.
  const std::string text = summary_text(RunResults{}, s, "input.txt.html");
  // The position appears in the headline with centimorgans (0.0025 x 100 = 0.25) and again in the
  // chain's own line without them.
  for (const char* expected : {
           "Every sampled mutation location is 0.0025 Morgans (0.25 cM; chr7:117,025,000): the run did not update it.\n",
           "Mutation location (Morgans)\n  chain 1: every sample is 0.0025 (chr7:117,025,000) (not updated)\n",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << text;
  }
}

TEST(ReportSummary, NamesTheSampler) {
  // The option is named in brackets only for the sampler that has to be asked for.
  EXPECT_EQ(sampler_text("default"), "Sampler: default");
  EXPECT_EQ(sampler_text("explore"), "Sampler: explore (--explore)");
  RunResults r = fixture_results("two_chains");
  EXPECT_NE(summary_text(r, summarise_run(r), "input.txt.html").find("\nSampler: default\n"), std::string::npos);
  // Changing the parsed setting alone changes the line, so the name is taken from the log's
  // settings and no run file is needed.
  r.log.data->settings.sampler_mode = "explore";
  const std::string text = summary_text(r, summarise_run(r), "input.txt.html");
  EXPECT_NE(text.find("\nSampler: explore (--explore)\n"), std::string::npos) << text;
  // A run that already explored must not be advised to start again with that option.
  EXPECT_EQ(text.find("hapfine --explore INPUTFILE"), std::string::npos) << text;
}

TEST(ReportSummary, SaysWhatIsLeftOutAndWhenAValueWasNeverUpdated) {
  const RunResults r = fixture_results("one_chain");
  const std::string text = summary_text(r, summarise_run(r), "input.txt.html");
  // With one chain the headline says just "(posterior mode)", without counting pooled chains, and
  // the psrf line explains why there is no value. An age of 0 in all samples is reported as not
  // updated, so it is not mistaken for an estimate.
  for (const char* expected : {
           "(posterior mode), between marker 3 (0.01) and marker 4 (0.02)",
           "Every sampled mutation age is 0: the run did not update it.\n",
           "  psrf, the program's statistic of the mutation location (at iteration 119): none: one chain (the "
           "statistic compares several chains)\n",
           "  chain 1: every sample is 0 (not updated)\n",
           "Left out:\n  input.txt.hpf is empty: the run did not store population haplotypes.\n",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << text;
  }
  // One chain has nothing to be pooled with, so the word may not occur anywhere, neither in the
  // headline nor as a line under the estimates.
  EXPECT_EQ(text.find("pooled"), std::string::npos);
}

TEST(ReportSummary, StatesThatAnInterruptedRunHasNoEstimates) {
  // This run has no histograms, yet summarise_run and summary_text must still produce a text that
  // says what is missing.
  const RunResults r = fixture_results("interrupted");
  const std::string text = summary_text(r, summarise_run(r), "input.txt.html");
  // The first two sentences stand where the estimates would, and the reasons follow as indented
  // entries. The trace's last line, cut off in mid-write, is dropped and listed there, so the
  // complete lines before it can still be used.
  for (const char* expected : {
           "The mutation location can't be estimated: no location histogram.\n",
           "The mutation age can't be estimated: no age histogram.\n",
           "  input.txt.sig is empty: it is written after the last iteration, so the run did not finish.\n",
           "  the unfinished last line of input.txt.dat (an interrupted run).\n",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << text;
  }
}

}  // namespace
}  // namespace hapfine::report
