// Assembling a run from its files: the note left by each missing or empty file, the checks
// of the histograms against the run log, and survival of any damaged input.
#include "report/run_results.h"

#include <gtest/gtest.h>

#include "report/html_report.h"
#include "report/run_summary.h"
#include "report_fixtures.h"

namespace hapfine::report {
namespace {

using testing::fixture_results;
using testing::fixture_texts;
using testing::parsed_results;
using testing::replaced;

// Checks how the texts of a run's files are put together into RunResults, and what is said about a
// file that can't be used. Two outcomes are kept apart throughout: an absent, empty or unsuitable
// file leaves its data out with a note and the rest of the run stays usable, while files that
// contradict the log make parse_results fail with a message and exit status 1. Marker tables are
// applied afterwards to results already parsed, and are taken whole or not at all. The last test
// damages each result file in turn and renders whatever still parses.
struct MarkerTableCase {
  const char* name;
  std::vector<MarkerRow> rows;
  std::string note;  // empty: the table is used
};

TEST(ReportRunResults, UsesAMarkerTableOnlyWhenItDescribesTheRunsMarkersOnOneChromosome) {
  const std::vector<MarkerRow> rows = testing::fixture_marker_rows();
  std::vector<MarkerRow> fewer = rows;
  fewer.pop_back();
  std::vector<MarkerRow> moved = rows;
  // Index 2 is marker 3 in the message, which counts from 1. The shift from 0.01 to 0.011 is
  // refused, while the 1e-10 by which marker 4 is off in the next table is accepted as rounding.
  moved[2].map_morgans = 0.011;
  std::vector<MarkerRow> rounded = rows;
  rounded[3].map_morgans = 0.0200000001;  // as a map written to fewer digits reads back
  std::vector<MarkerRow> two_chromosomes = rows;
  // The message names the first marker and the one that departs from its chromosome, here the
  // fifth.
  two_chromosomes[4].chrom = "chr8";
  const MarkerTableCase cases[] = {
      {"the run's markers", rows, ""},
      {"the same map, rounded", rounded, ""},
      {"fewer markers", fewer, "t.tsv lists 4 markers, the run 5: base-pair positions are not shown."},
      {"a marker moved", moved,
       "t.tsv places marker 3 elsewhere on the map than the run did: base-pair positions are not shown."},
      {"two chromosomes", two_chromosomes,
       "t.tsv places marker 1 on chromosome chr7 and marker 5 on chr8: base-pair positions are not shown, as a "
       "map that spans two chromosomes has none between them."},
  };
  for (const MarkerTableCase& c : cases) {
    // Fresh results for each case, so that nothing from an accepted table can linger in a refused
    // one.
    RunResults r = fixture_results("two_chains");
    use_marker_table(c.rows, "t.tsv", r);
    // The table's name is kept even when the table is refused.
    EXPECT_EQ(r.marker_table, "t.tsv") << c.name;
    EXPECT_EQ(r.marker_table_note, c.note) << c.name;
    if (c.note.empty()) {
      EXPECT_EQ(r.marker_bp, (std::vector<long long>{117000000, 117050000, 117100000, 117200000, 117300000})) << c.name;
      EXPECT_EQ(r.marker_ids, (std::vector<std::string>{"rs1", "rs2", "rs3", "rs4", "rs5"})) << c.name;
      EXPECT_EQ(r.marker_chrom, "chr7") << c.name;
    } else {
      // A refusal leaves all three members empty; base pairs without their chromosome or ids would
      // be half a table.
      EXPECT_TRUE(r.marker_bp.empty() && r.marker_ids.empty() && r.marker_chrom.empty()) << c.name;
    }
  }
}

// The table's text as found beside the input: parsed and used, or the parser's message kept
// as the note, as read_marker_positions does with the file.
TEST(ReportRunResults, TakesAMarkerTableFromItsTextOrNotesWhyNot) {
  const std::string good = marker_table_text(testing::fixture_marker_rows());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {good, ""},
      {"", "t.tsv line 1: the file is empty: base-pair positions are not shown."},
      {replaced(good, "\trs2\t", "\trs2\t\t"),
       "t.tsv line 3: expected 6 tab-separated fields, found 7: base-pair positions are not shown."},
  };
  for (const auto& [text, note] : cases) {
    RunResults r = fixture_results("two_chains");
    use_marker_table_text("t.tsv", text, r);
    EXPECT_EQ(r.marker_table, "t.tsv");
    EXPECT_EQ(r.marker_table_note, note) << text;
    // The fixture has five markers, and a table with a malformed line yields none of them, not
    // even those before that line.
    EXPECT_EQ(r.marker_bp.size(), note.empty() ? 5u : 0u) << text;
  }
}

TEST(ReportRunResults, ParsesEveryFileOfAFinishedRun) {
  const RunResults r = fixture_results("two_chains");
  EXPECT_TRUE(r.log.data && r.samples.data && r.locations.data && r.ages.data && r.population.data &&
              r.final_haplotypes.data && r.individuals.data);
  EXPECT_EQ(r.input_name, "input.txt");
}

TEST(ReportRunResults, ExplainsEveryEmptyOrMissingFile) {
  ResultTexts texts = fixture_texts("two_chains");
  // Absence is marked by the flag, so the text is cleared too, as a file not found has none.
  texts.ages.exists = false;
  texts.ages.text.clear();
  // A lone line break counts as empty.
  texts.locations.text = "\n";
  texts.samples.text.clear();
  const RunResults r = parsed_results(texts);
  EXPECT_FALSE(r.ages.data);
  EXPECT_EQ(r.ages.note, "input.txt.tre was not found.");
  EXPECT_FALSE(r.locations.data);
  // What an empty file means depends on when it is written: the location histogram comes after the
  // last iteration, whereas an empty trace means that not even the first was reached.
  EXPECT_EQ(r.locations.note,
            "input.txt.sig is empty: it is written after the last iteration, so the run did not finish.");
  EXPECT_EQ(r.samples.note, "input.txt.dat is empty: the run stopped before its first iteration.");
}

TEST(ReportRunResults, SaysWhenTheRunDidNotStoreTheTallies) {
  const RunResults r = fixture_results("one_chain");
  // In this run an empty tally file is put down to what the run stored, not to a run cut short,
  // and the final haplotypes are still there.
  EXPECT_EQ(r.population.note, "input.txt.hpf is empty: the run did not store population haplotypes.");
  EXPECT_EQ(r.individuals.note, "input.txt.hin is empty: the run did not store individual haplotypes.");
  EXPECT_TRUE(r.final_haplotypes.data.has_value());
}

TEST(ReportRunResults, LeavesTheTraceOutWithoutTheLog) {
  ResultTexts texts = fixture_texts("two_chains");
  texts.log.exists = false;
  texts.log.text.clear();
  const RunResults r = parsed_results(texts);
  EXPECT_FALSE(r.samples.data);
  // A trace line is split by chain using the log, so the trace is dropped even though its own text
  // is intact.
  EXPECT_EQ(r.samples.note, "input.txt.dat is left out: without the run log its fields can't be told apart by chain.");
  EXPECT_TRUE(r.locations.data.has_value());  // histograms need no log
  EXPECT_EQ(r.log.note, "input.txt.log was not found.");
}

TEST(ReportRunResults, RefusesHistogramsThatDisagreeWithTheLog) {
  const ResultTexts good = fixture_texts("two_chains");
  struct Case {
    std::string name;
    ResultTexts texts;
    std::string message;
  };
  ResultTexts one_block = good;
  // The cut falls before the second chain's block, leaving one block where the log names two
  // chains.
  one_block.locations.text = good.locations.text.substr(0, good.locations.text.find("0.0103801"));
  ResultTexts nine_bars = good;
  nine_bars.ages.text = replaced(good.ages.text, "80.8094 0.19 38 1 \n", "");
  ResultTexts three_chains = good;
  // Three chains in the log would also contradict the histograms, but the trace is the one
  // reported. Its counts fit one field plus ten per chain: 1 + 2 x 10 = 21 found, 1 + 3 x 10 = 31
  // expected.
  three_chains.log.text = replaced(good.log.text, "Number of chains\n2", "Number of chains\n3");
  const Case cases[] = {
      {"one block for two chains", one_block, "input.txt.sig: 1 chain block, but the run log names 2 chains"},
      {"nine bars", nine_bars, "input.txt.tre line 12: chain 2 has 9 bars, but the run log says 10"},
      {"trace of two chains, log of three", three_chains,
       "input.txt.dat line 1: expected 31 fields, found 21 for 3 chains"},
  };
  for (const auto& c : cases) {
    RunResults r;
    const Status s = parse_results("input.txt", c.texts, r);
    EXPECT_EQ(s.text(), c.message + "\n") << c.name;
    EXPECT_EQ(s.exit_status(), 1) << c.name;
  }
}

// Every few bytes, a prefix of each file, and a character changed into one that means
// something to the parsers: each input either parses or is refused, and what parses renders.
TEST(ReportRunResults, NoDamagedInputCrashesParsingOrRendering) {
  const ResultTexts good = fixture_texts("two_chains");
  int refused = 0;
  int rendered = 0;
  // Refusal is a valid outcome here. Only texts that parse go on to the summary and the page, and
  // finding the closing tag shows that the page was written to its end.
  const auto attempt = [&](const ResultTexts& texts) {
    RunResults r;
    if (!parse_results("input.txt", texts, r).is_ok()) {
      ++refused;
      return;
    }
    const std::string html = render_report(r, summarise_run(r), "test");
    EXPECT_NE(html.find("</html>"), std::string::npos);
    ++rendered;
  };
  const std::string replacements = "0-9.\n enix%";
  // The list holds pointers to members of ResultTexts, so a file added to it is damaged here as
  // well.
  for (const auto member : kResultFiles) {
    const std::string& text = (good.*member).text;
    // Starting at 0 includes the wholly empty file.
    for (std::size_t cut = 0; cut < text.size(); cut += 13) {
      ResultTexts damaged = good;
      (damaged.*member).text = text.substr(0, cut);
      attempt(damaged);
    }
    for (std::size_t at = 0; at < text.size(); at += 17) {
      // The position picks the character: 0 gives '0', 17 gives 'e' (17 mod 11 = 6) and 34 gives
      // '-'. As 17 and 11 share no factor, eleven steps go through all eleven characters.
      ResultTexts damaged = good;
      (damaged.*member).text[at] = replacements[at % replacements.size()];
      attempt(damaged);
    }
  }
  // Both counts must move, or a parser that refused everything, or accepted everything, would pass
  // unnoticed.
  EXPECT_GT(refused, 0);
  EXPECT_GT(rendered, 0);
}

}  // namespace
}  // namespace hapfine::report
