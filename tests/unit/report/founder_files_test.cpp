// The founder-lineage tables of a run: read from the hand-made fixture set (8 disease
// chromosomes, 2 chains, 21 sampling lines each: 42 samples), every malformed file refused
// with its file and line, and the tables held against the log, the trace and each other.
#include <gtest/gtest.h>

#include <string>

#include "report/result_checks.h"
#include "report/result_files.h"
#include "report/run_results.h"
#include "report_fixtures.h"

namespace hapfine::report {
namespace {

using testing::fixture_texts;
using testing::replaced;

TEST(ReportFounderFiles, ReadsTheTablesOfAFounderLineageRun) {
  const RunResults r = testing::fixture_results("founders");
  ASSERT_TRUE(r.log.data);
  EXPECT_TRUE(r.log.data->settings.founders);
  EXPECT_EQ(r.log.data->settings.expected_lineages, 1);
  EXPECT_EQ(r.log.data->settings.chromosomes, 8);
  ASSERT_TRUE(r.founder_units.data);
  // Haplotype data have one row for each chromosome, so the number of units equals the number of
  // chromosomes in the log.
  ASSERT_EQ(r.founder_units.data->size(), 8u);
  const FounderUnit& third = (*r.founder_units.data)[2];
  EXPECT_EQ(third.individual, 3);
  EXPECT_EQ(third.chromosome, 1);
  EXPECT_EQ(third.main_founder, 31);
  EXPECT_EQ(third.samples, 42);
  EXPECT_EQ(third.line, 4);
  ASSERT_TRUE(r.lineage_counts.data);
  ASSERT_EQ(r.lineage_counts.data->size(), 8u);
  // The rows are ordered by number of lineages, and the first row holds the smallest, 2: no
  // singles and two clades.
  EXPECT_EQ(r.lineage_counts.data->front().singles, 0);
  EXPECT_EQ(r.lineage_counts.data->front().clades, 2);
  ASSERT_TRUE(r.pair_counts.data);
  ASSERT_EQ(r.pair_counts.data->size(), 10u);
  EXPECT_EQ((*r.pair_counts.data)[4].a, 1);
  EXPECT_EQ((*r.pair_counts.data)[4].b, 8);
  EXPECT_EQ((*r.pair_counts.data)[4].together, 24);
  // The trace carries each chain's number of further lineages after its acceptance proportions.
  ASSERT_TRUE(r.samples.data);
  ASSERT_EQ(r.samples.data->chains.size(), 2u);
  EXPECT_EQ(r.samples.data->chains[0].lineages.front(), 2);
  EXPECT_EQ(r.samples.data->chains[1].lineages.front(), 4);
  // One value for each iteration in the trace, so the two vectors can be read side by side.
  EXPECT_EQ(r.samples.data->chains[1].lineages.size(), r.samples.data->iterations.size());
}

TEST(ReportFounderFiles, LeavesOutTablesOfARunWithoutFounderLineages) {
  // A run without founder lineages, and a founder table beside it.
  ResultTexts texts = fixture_texts("two_chains");
  // The log decides whether founder tables belong to the run. This table is well formed, but the
  // log beside it has no founder lineages, so it is left out with a note and the results still
  // load.
  texts.founders = fixture_texts("founders").founders;
  const RunResults r = testing::parsed_results(texts);
  EXPECT_FALSE(r.founder_units.data);
  EXPECT_EQ(r.founder_units.note,
            "input.txt.founders.tsv is left out: the run log does not say that the run sampled founder lineages.");
  EXPECT_TRUE(r.lineage_counts.note.empty());  // not there at all: nothing to say
}

TEST(ReportFounderFiles, NotesAMissingTable) {
  ResultTexts texts = fixture_texts("founders");
  // A founder run that lacks one of its tables is no error: the pairs get a note, and the other
  // tables are read as usual.
  texts.pairs.exists = false;
  texts.pairs.text.clear();
  const RunResults r = testing::parsed_results(texts);
  EXPECT_TRUE(r.founder_units.data);
  EXPECT_FALSE(r.pair_counts.data);
  EXPECT_EQ(r.pair_counts.note, "input.txt.pairs.tsv was not found.");
}

enum class Table { kLog, kSamples, kFounders, kLineages, kPairs };

// One edit to one file of the sound fixture, and the full message it must cause.
struct Refusal {
  std::string name;
  Table table;
  std::string from;  // replaced in the fixture's text by `to`
  std::string to;
  std::string message;  // the Status text, without its line end
  bool everywhere = false;  // replace every occurrence, not the first only
};

// Returns a reference into `texts`, so that an edit through it reaches the texts that are parsed
// afterwards.
ResultText& text_of(ResultTexts& texts, Table t) {
  switch (t) {
    case Table::kLog:
      return texts.log;
    case Table::kSamples:
      return texts.samples;
    case Table::kFounders:
      return texts.founders;
    case Table::kLineages:
      return texts.lineages;
    case Table::kPairs:
      // kPairs leaves the switch for the return at the end, so the function returns a text
      // whatever value it is given.
      break;
  }
  return texts.pairs;
}

TEST(ReportFounderFiles, RefusesWhatNoRunWrites) {
  const std::string F = "input.txt.founders.tsv line ";
  const std::string L = "input.txt.lineages.tsv line ";
  const std::string P = "input.txt.pairs.tsv line ";
  // An edit has to get past the checks that come before the one it aims at. Raising the samples of
  // one row to 43 also changes its probability to 0.72093, which is 31 / 43; otherwise the
  // probability could be refused first. For the same reason "pair samples" changes all rows from
  // 42 to 40: they still agree with each other and differ only from the founder table.
  const Refusal cases[] = {
      // Each table on its own.
      {"founders header", Table::kFounders, "main_founder", "main", F + "1: expected the header line \"individual "
                                                                        "chromosome main_founder samples probability\""},
      {"a field short", Table::kFounders, "3\t1\t31\t42\t0.738095", "3\t1\t31\t42", F + "4: expected 5 fields, found 4"},
      {"a count not whole", Table::kFounders, "3\t1\t31\t42", "3\t1\t31.5\t42",
       F + "4: main_founder should be a whole number of at least 0, found \"31.5\""},
      {"a negative count", Table::kFounders, "3\t1\t31\t42", "3\t1\t-1\t42",
       F + "4: main_founder should be a whole number of at least 0, found \"-1\""},
      {"chromosome 3", Table::kFounders, "3\t1\t31", "3\t3\t31", F + "4: chromosome should be 1 or 2, found 3"},
      {"more than the samples", Table::kFounders, "3\t1\t31\t42\t0.738095", "3\t1\t43\t42\t1",
       F + "4: main_founder 43 is more than the samples, 42"},
      {"probability above 1", Table::kFounders, "0.738095", "1.5",
       F + "4: the probability should be a number from 0 to 1, found \"1.5\""},
      {"probability not the counts'", Table::kFounders, "0.738095", "0.738",
       F + "4: the probability 0.738 is not main_founder 31 over samples 42"},
      {"samples differ between rows", Table::kFounders, "3\t1\t31\t42\t0.738095", "3\t1\t31\t43\t0.72093",
       F + "4: the row counts 43 samples, the first row 42: every row counts every sample"},
      {"units out of order", Table::kFounders, "3\t1\t31", "2\t1\t31",
       F + "4: individual 2 chromosome 1 comes after individual 2 chromosome 1: the units are in input order"},
      {"lineages not singles + clades", Table::kLineages, "3\t2\t1\t15", "4\t2\t1\t15",
       L + "4: lineages 4 is not singles + clades, 3"},
      {"lineage rows out of order", Table::kLineages, "2\t0\t2\t1\n2\t1\t1\t7", "2\t1\t1\t7\n2\t0\t2\t1",
       L + "3: the row of 0 singles and 2 clades comes after the one of 1 and 1: the rows are ordered by lineages, "
           "then singles, each once"},
      {"a pair backwards", Table::kPairs, "1\t3\t3\t42", "3\t1\t3\t42", P + "2: unit_a 3 should be below unit_b 1"},
      {"a pair never together", Table::kPairs, "1\t3\t3\t42", "1\t3\t0\t42",
       P + "2: together should be a whole number of at least 1, found \"0\""},
      {"pairs out of order", Table::kPairs, "1\t3\t3\t42\n1\t5", "1\t5\t3\t42\n1\t3",
       P + "3: the pair 1 3 comes after 1 5: the pairs are ordered by unit_a, then unit_b, each once"},
      {"pair samples differ", Table::kPairs, "1\t5\t1\t42", "1\t5\t1\t41",
       P + "3: the row counts 41 samples, the first row 42: every row counts every sample"},
      // Against the log, the trace and each other.
      {"a unit missing", Table::kFounders, "8\t1\t8\t42\t0.190476\n", "",
       F + "8: 7 units, but the run's 8 disease chromosomes make 8: haplotype data have a row for each disease "
           "chromosome, in input order"},
      {"a unit skipped", Table::kFounders, "8\t1\t8", "9\t1\t8",
       F + "9: expected individual 8 chromosome 1, found individual 9 chromosome 1: haplotype data have a row for "
           "each disease chromosome, in input order"},
      {"lineage samples", Table::kLineages, "5\t5\t0\t2", "5\t5\t0\t3",
       L + "9: the rows hold 43 samples in all, but input.txt.founders.tsv counts 42: both count every sample"},
      {"pair samples", Table::kPairs, "\t42\n", "\t40\n",
       P + "2: the row counts 40 samples, but input.txt.founders.tsv counts 42: both count every sample", true},
      {"too many singles", Table::kLineages, "5\t5\t0\t2", "9\t9\t0\t2",
       L + "9: 9 singles and 0 clades need more than the run's 8 disease chromosomes (a clade holds two or more)"},
      {"a unit past the last", Table::kPairs, "7\t8\t1\t42", "7\t9\t1\t42",
       P + "11: unit_b 9 is past the last individual of the founder table, 8"},
      {"together against the main founder", Table::kPairs, "5\t8\t1\t42", "5\t8\t5\t42",
       P + "9: together 5 is more than the 4 samples in which unit 5 lies outside the main founder's lineage"},
      {"the trace's lineages", Table::kSamples, "0.648 4 249", "0.648 3 249",
       L + "4: 19 samples with 3 further lineages, but input.txt.dat shows 20 over the sampling phase"},
      {"a lineage count not whole", Table::kSamples, "0.648 4 249", "0.648 2.5 249",
       "input.txt.dat line 26: field 11 (chain 1's number of further founder lineages) should be a whole number of "
       "at least 0, found \"2.5\""},
      {"the expected lineages", Table::kLog, "(expected a priori): 1", "(expected a priori): -1",
       "input.txt.log line 68: expected one number of at least 0 after \"Founder lineages (expected a priori):\""},
  };
  // The figures in the cross-table messages come from the fixture. Unit 5 is in the main founder's
  // lineage in 38 of 42 samples, which leaves 4 in which it can share another lineage, so together
  // 5 is too many. Turning one 4 into a 3 in the trace makes 20 samples with 3 further lineages,
  // against the 19 of the lineage table.
  for (const Refusal& c : cases) {
    // Each case starts from fresh fixture texts, so no edit carries over into the next.
    ResultTexts texts = fixture_texts("founders");
    ResultText& file = text_of(texts, c.table);
    file.text = replaced(file.text, c.from, c.to);
    // The search starts again from the beginning after each replacement, so it ends only if `to`
    // does not contain `from`. That holds for the one case that uses it, "\t42\n" to "\t40\n".
    for (auto at = file.text.find(c.from); c.everywhere && at != std::string::npos; at = file.text.find(c.from)) {
      file.text.replace(at, c.from.size(), c.to);
    }
    RunResults r;
    // The input name passed here is the stem of the file names in the expected messages.
    const Status s = parse_results("input.txt", texts, r);
    EXPECT_EQ(s.text(), c.message + "\n") << c.name;
    EXPECT_EQ(s.exit_status(), 1) << c.name;
    const auto space = c.message.find(" line ");
    const auto colon = c.message.find(": ");
    if (space != std::string::npos && colon != std::string::npos) {
      // The 6 is the length of " line ", so the middle piece is the line number alone. The first
      // ": " ends the place; later colons belong to the message and are copied with it.
      EXPECT_EQ(s.diagnostic(), c.message.substr(0, space) + ":" +
                                    c.message.substr(space + 6, colon - space - 6) + c.message.substr(colon))
          << c.name;
    }
  }
}

// Two chains, file updates every 5 iterations, burn-in 10 and 10 sampling iterations: the
// samples are taken at iterations 10, 15 and the last, 19; 6 in all.
RunResults two_units(long long samples, long long main_founder) {
  RunResults r;
  RunLog log;
  log.settings.chains = 2;
  log.settings.burn_in = 10;
  log.settings.iterations = 10;
  log.settings.file_update = 5;
  log.settings.chromosomes = 2;
  log.settings.founders = true;
  r.log.data = log;
  // Derived from the same counts, so the probability agrees with them for any arguments.
  const double p = static_cast<double>(main_founder) / static_cast<double>(samples);
  r.founder_units.data = std::vector<FounderUnit>{{1, 1, main_founder, samples, p, 2}, {2, 1, main_founder, samples, p, 3}};
  return r;
}

TEST(ReportFounderFiles, ChecksTheSamplesAgainstTheChainsAndTheSchedule) {
  // The checks need the texts only for the file names in their messages; the tables themselves
  // come from two_units.
  const ResultTexts texts = result_file_names("input.txt");
  EXPECT_TRUE(check_founder_tables(two_units(6, 3), texts).is_ok());
  // 4 is 2 chains at 2 file updates: fewer than the schedule's 6, but still whole updates.
  EXPECT_TRUE(check_founder_tables(two_units(4, 3), texts).is_ok());  // an interrupted run records fewer
  // 5 is below the limit of 6, so only the rule of whole updates can refuse it.
  EXPECT_EQ(check_founder_tables(two_units(5, 3), texts).text(),
            "input.txt.founders.tsv line 2: 5 samples is no multiple of the run's 2 chains: each file update of the "
            "sampling phase counts every chain once\n");
  // 8 is a multiple of 2 and passes that rule, but it would take 4 file updates where the schedule
  // has 3.
  EXPECT_EQ(check_founder_tables(two_units(8, 3), texts).text(),
            "input.txt.founders.tsv line 2: 8 samples, more than the run records: 2 chains at 3 file updates of the "
            "sampling phase (from the burn-in to the last iteration)\n");
}

TEST(ReportFounderFiles, UnderGeneticModelOneBothChromosomesAreNeverMoreLikelyThanOne) {
  RunResults r = two_units(6, 3);
  // Genotypes under model 1 change what the rows mean: an individual has two, counting the samples
  // with at least one chromosome and with both in the main founder's lineage. The second row is
  // turned into individual 1's chromosome 2 below to fit.
  r.log.data->settings.genotypes = true;
  r.log.data->settings.genetic_model = 1;
  const ResultTexts texts = result_file_names("input.txt");
  (*r.founder_units.data)[1].individual = 1;
  (*r.founder_units.data)[1].chromosome = 2;
  // Both counts are 3. Equality is allowed: whenever one chromosome was in the lineage, so was the
  // other.
  EXPECT_TRUE(check_founder_tables(r, texts).is_ok());
  (*r.founder_units.data)[1].main_founder = 4;
  // Both chromosomes in 4 samples would imply at least one in 4, but chromosome 1 has only 3.
  EXPECT_EQ(check_founder_tables(r, texts).text(),
            "input.txt.founders.tsv line 3: main_founder 4 of chromosome 2 (both chromosomes) is more than "
            "chromosome 1's 3 (at least one)\n");
  (*r.founder_units.data)[1].individual = 2;
  // The count of 4 is still in place, so this message also shows that a row's unit is checked
  // before its count is compared.
  EXPECT_EQ(check_founder_tables(r, texts).text(),
            "input.txt.founders.tsv line 3: expected individual 1 chromosome 2, found individual 2 chromosome 2: "
            "genotypes under genetic model 1 have two rows for each individual (chromosomes 1 and 2), in input "
            "order\n");
}

}  // namespace
}  // namespace hapfine::report
