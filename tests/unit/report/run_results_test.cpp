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

TEST(ReportRunResults, ParsesEveryFileOfAFinishedRun) {
  const RunResults r = fixture_results("two_chains");
  EXPECT_TRUE(r.log.data && r.samples.data && r.locations.data && r.ages.data && r.population.data &&
              r.final_haplotypes.data && r.individuals.data);
  EXPECT_EQ(r.input_name, "input.txt");
}

TEST(ReportRunResults, ExplainsEveryEmptyOrMissingFile) {
  ResultTexts texts = fixture_texts("two_chains");
  texts.ages.exists = false;
  texts.ages.text.clear();
  texts.locations.text = "\n";
  texts.samples.text.clear();
  const RunResults r = parsed_results(texts);
  EXPECT_FALSE(r.ages.data);
  EXPECT_EQ(r.ages.note, "input.txt.tre was not found.");
  EXPECT_FALSE(r.locations.data);
  EXPECT_EQ(r.locations.note,
            "input.txt.sig is empty: it is written after the last iteration, so the run did not finish.");
  EXPECT_EQ(r.samples.note, "input.txt.dat is empty: the run stopped before its first iteration.");
}

TEST(ReportRunResults, SaysWhenTheRunDidNotStoreTheTallies) {
  const RunResults r = fixture_results("one_chain");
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
  one_block.locations.text = good.locations.text.substr(0, good.locations.text.find("0.0103801"));
  ResultTexts nine_bars = good;
  nine_bars.ages.text = replaced(good.ages.text, "80.8094 0.19 38 1 \n", "");
  ResultTexts three_chains = good;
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
  for (const auto member : kResultFiles) {
    const std::string& text = (good.*member).text;
    for (std::size_t cut = 0; cut < text.size(); cut += 13) {
      ResultTexts damaged = good;
      (damaged.*member).text = text.substr(0, cut);
      attempt(damaged);
    }
    for (std::size_t at = 0; at < text.size(); at += 17) {
      ResultTexts damaged = good;
      (damaged.*member).text[at] = replacements[at % replacements.size()];
      attempt(damaged);
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(rendered, 0);
}

}  // namespace
}  // namespace hapfine::report
