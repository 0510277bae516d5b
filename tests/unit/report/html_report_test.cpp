// The structure of the report page: every section present, one histogram per chain with the
// run's number of bars and the marks of the file on the right bars, sections left out with
// their reason, texts escaped, and nothing that needs a script or the network.
#include "report/html_report.h"

#include <gtest/gtest.h>

#include "report/run_summary.h"
#include "report_fixtures.h"

namespace hapfine::report {
namespace {

using testing::fixture_results;
using testing::fixture_texts;
using testing::parsed_results;
using testing::replaced;

std::string render(const RunResults& r) {
  return render_report(r, summarise_run(r), "9.9.9");
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Every piece of `html` that starts with `open` and runs to the next `close`.
std::vector<std::string> pieces(const std::string& html, const std::string& open, const std::string& close) {
  std::vector<std::string> found;
  for (auto at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
    const auto end = html.find(close, at);
    found.push_back(html.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return found;
}

std::string section(const std::string& html, const std::string& id) {
  const auto found = pieces(html, "<section id=\"" + id + "\"", "</section>");
  EXPECT_EQ(found.size(), 1u) << id;
  return found.empty() ? "" : found.front();
}

std::string histogram(const std::string& html, const std::string& quantity, const std::string& chain) {
  const auto found = pieces(
      html, "<svg class=\"chart histogram\" data-quantity=\"" + quantity + "\" data-chain=\"" + chain + "\"", "</svg>");
  EXPECT_EQ(found.size(), 1u) << quantity << " chain " << chain;
  return found.empty() ? "" : found.front();
}

// The marks of a drawn histogram in bar order: "1" for a bar of the highest-density region.
std::string drawn_marks(const std::string& svg) {
  std::string marks;
  for (const auto& bar : pieces(svg, "<rect class=\"bar", ">"))
    marks += bar.rfind("<rect class=\"bar hdr\"", 0) == 0 ? '1' : '0';
  return marks;
}

std::string file_marks(const HistogramBlock& block) {
  std::string marks;
  for (const auto& bar : block.bars) marks += bar.in_region ? '1' : '0';
  return marks;
}

const char* const kSections[] = {"answer", "location", "age", "traces", "haplotypes", "parameters"};

TEST(ReportHtml, ShowsEverySectionOfAFinishedRun) {
  const std::string html = render(fixture_results("two_chains"));
  for (const char* id : kSections) {
    EXPECT_EQ(section(html, id).rfind("<section id=\"" + std::string(id) + "\" class=\"shown\">", 0), 0u) << id;
  }
  EXPECT_NE(html.find("<title>hapfine report: input.txt</title>"), std::string::npos);
  EXPECT_NE(html.find("hapfine-report 9.9.9"), std::string::npos);
}

TEST(ReportHtml, DrawsOneHistogramPerChainWithTheFileMarksOnTheRightBars) {
  const RunResults r = fixture_results("two_chains");
  const std::string html = render(r);
  for (const auto& [quantity, file] : {std::pair{"location", &r.locations}, std::pair{"age", &r.ages}}) {
    const auto& chains = file->data->chains;
    for (std::size_t c = 0; c < chains.size(); ++c) {
      const std::string svg = histogram(html, quantity, std::to_string(c + 1));
      EXPECT_EQ(count(svg, "<rect class=\"bar"), 10) << quantity << c;  // histbars of the log
      EXPECT_EQ(drawn_marks(svg), file_marks(chains[c])) << quantity << c;
    }
    EXPECT_EQ(count(section(html, quantity), "<svg class=\"chart histogram\""), 3) << quantity;  // two chains, pooled
  }
  // The age histogram of chain 1 has a marked bar among unmarked ones of equal or lower count.
  EXPECT_EQ(file_marks(r.ages.data->chains[0]), "1111110010");
}

TEST(ReportHtml, PutsMarkersAndTheSimulatedLocationOnTheLocationAxisOnly) {
  const std::string html = render(fixture_results("two_chains"));
  const std::string location = histogram(html, "location", "1");
  EXPECT_EQ(count(location, "<g class=\"marker\">"), 5);
  EXPECT_NE(location.find("<title>marker 3 at 0.01</title>"), std::string::npos);
  EXPECT_EQ(count(location, "<g class=\"simulated\">"), 1);
  const std::string age = histogram(html, "age", "1");
  EXPECT_EQ(count(age, "<g class=\"marker\">"), 0);
  EXPECT_EQ(count(age, "<g class=\"simulated\">"), 0);
}

TEST(ReportHtml, DrawsEveryTraceWithBurnInAndConvergence) {
  const std::string traces = section(render(fixture_results("two_chains")), "traces");
  for (const char* name : {"location", "log-posterior", "age", "psrf", "acceptance-0", "acceptance-1", "acceptance-2",
                           "acceptance-3", "acceptance-4"}) {
    const auto svg = pieces(traces, "<svg class=\"chart trace\" data-trace=\"" + std::string(name) + "\"", "</svg>");
    ASSERT_EQ(svg.size(), 1u) << name;
    EXPECT_EQ(count(svg[0], "<rect class=\"burnin\""), 1) << name;
    EXPECT_EQ(count(svg[0], "<path class=\"series"), std::string(name) == "psrf" ? 1 : 2) << name;
  }
  EXPECT_NE(traces.find("Last value: 1.03965: chains agree (below 1.1)."), std::string::npos);
  EXPECT_EQ(count(traces, "<table class=\"acceptance\">"), 1);
}

TEST(ReportHtml, ListsHaplotypesIndividualsAndParameters) {
  const std::string html = render(fixture_results("two_chains"));
  const std::string haplotypes = section(html, "haplotypes");
  const auto tables = pieces(haplotypes, "<table class=\"haplotypes\">", "</table>");
  ASSERT_EQ(tables.size(), 2u);  // over the sampling iterations, and the final genealogy
  EXPECT_EQ(count(tables[0], "<tr><td>"), 5);
  EXPECT_NE(tables[0].find("<td class=\"alleles\">1 2 1 1 2</td><td class=\"num\">60</td>"), std::string::npos);
  EXPECT_EQ(count(tables[1], "<tr><td>"), 3);
  EXPECT_EQ(count(haplotypes, "<table class=\"individual\">"), 6);
  const std::string parameters = section(html, "parameters");
  EXPECT_NE(parameters.find("<th>Number of chains</th><td><span class=\"alleles\">2</span>"), std::string::npos);
  EXPECT_NE(parameters.find("<th>Rootstate</th>"), std::string::npos);
}

TEST(ReportHtml, AnswersAtTheTopWithPerChainAndPooledEstimates) {
  const std::string answer = section(render(fixture_results("two_chains")), "answer");
  EXPECT_NE(answer.find("<p>The mutation most probably lies at 0.01506 map units"), std::string::npos);
  EXPECT_NE(answer.find("map units of the input file; ages in generations"), std::string::npos);
  const auto tables = pieces(answer, "<table class=\"estimates\">", "</table>");
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(count(tables[0], "<tr><td>"), 3);  // chain 1, chain 2, pooled
  EXPECT_NE(tables[0].find("<td>pooled</td>"), std::string::npos);
  EXPECT_NE(tables[0].find("between marker 3 (0.01) and marker 4 (0.02)"), std::string::npos);
}

TEST(ReportHtml, DrawsOneChainWithoutPoolPsrfOrAcceptance) {
  const std::string html = render(fixture_results("one_chain"));
  for (const char* quantity : {"location", "age"}) {
    EXPECT_EQ(count(section(html, quantity), "<svg class=\"chart histogram\""), 1) << quantity;
    EXPECT_EQ(count(histogram(html, quantity, "1"), "<rect class=\"bar"), 8) << quantity;
  }
  EXPECT_EQ(drawn_marks(histogram(html, "age", "1")), "00000000");  // all samples equal: nothing marked
  const std::string traces = section(html, "traces");
  EXPECT_EQ(count(traces, "data-trace=\"psrf\""), 0);
  EXPECT_EQ(count(traces, "data-trace=\"acceptance"), 0);
  EXPECT_NE(traces.find("Acceptance proportions were not stored"), std::string::npos);
  EXPECT_NE(traces.find("none: one chain"), std::string::npos);
  const std::string haplotypes = section(html, "haplotypes");
  EXPECT_NE(haplotypes.find("input.txt.hpf is empty: the run did not store population haplotypes."), std::string::npos);
  EXPECT_NE(haplotypes.find("input.txt.hin is empty: the run did not store individual haplotypes."), std::string::npos);
  EXPECT_EQ(count(haplotypes, "<table class=\"haplotypes\">"), 1);
}

TEST(ReportHtml, LeavesOutTheSectionsOfAnInterruptedRunWithTheirReason) {
  const std::string html = render(fixture_results("interrupted"));
  const std::string unfinished = "is empty: it is written after the last iteration, so the run did not finish.";
  const std::pair<const char*, const char*> left_out[] = {
      {"location", "input.txt.sig "}, {"age", "input.txt.tre "}, {"haplotypes", "input.txt.hpf "}};
  for (const auto& [id, file] : left_out) {
    const std::string s = section(html, id);
    EXPECT_EQ(s.rfind("<section id=\"" + std::string(id) + "\" class=\"left-out\">", 0), 0u) << id;
    EXPECT_NE(s.find("<p class=\"note\">Left out: " + std::string(file) + unfinished + "</p>"), std::string::npos)
        << id;
    EXPECT_EQ(count(s, "<svg"), 0) << id;
  }
  const std::string traces = section(html, "traces");
  EXPECT_EQ(traces.rfind("<section id=\"traces\" class=\"shown\">", 0), 0u);
  EXPECT_NE(traces.find("The last line of input.txt.dat was unfinished"), std::string::npos);
  EXPECT_NE(section(html, "answer").find("can&#39;t be estimated"), std::string::npos);
}

TEST(ReportHtml, LeavesOutEverySectionOfMissingFiles) {
  ResultTexts texts = result_file_names("input.txt");
  texts.log.exists = true;  // an empty log, nothing else
  const std::string html = render(parsed_results(texts));
  for (const char* id : {"location", "age", "traces", "haplotypes", "parameters"}) {
    EXPECT_EQ(section(html, id).rfind("<section id=\"" + std::string(id) + "\" class=\"left-out\">", 0), 0u) << id;
  }
  EXPECT_NE(html.find("Left out: input.txt.sig was not found."), std::string::npos);
  EXPECT_NE(html.find("Left out: input.txt.log is empty."), std::string::npos);
}

TEST(ReportHtml, EscapesEveryTextTakenFromFiles) {
  ResultTexts texts = fixture_texts("two_chains");
  texts.log.text = replaced(texts.log.text, "Frequencies\n0 0 0 0 0 ", "Frequencies\n<b>&\"x'</b>");
  RunResults r;
  ASSERT_TRUE(parse_results("run<1>&.txt", texts, r).is_ok());
  const std::string html = render(r);
  EXPECT_NE(html.find("&lt;b&gt;&amp;&quot;x&#39;&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("<title>hapfine report: run&lt;1&gt;&amp;.txt</title>"), std::string::npos);
  EXPECT_EQ(html.find("run<1>"), std::string::npos);
}

TEST(ReportHtml, NeedsNoScriptAndNoNetwork) {
  const std::string html = render(fixture_results("two_chains"));
  for (const char* forbidden : {"<script", "<link", "<iframe", " src=", "url(", "@import", "https:"}) {
    EXPECT_EQ(html.find(forbidden), std::string::npos) << forbidden;
  }
  // The only address is the SVG namespace, which names and fetches nothing.
  EXPECT_EQ(count(html, "http:"), count(html, "http://www.w3.org/2000/svg\""));
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
}

TEST(ReportHtml, ShowsTheVerdictAndTheDiagnosticsOfEveryChainAndThePool) {
  const std::string html = render(fixture_results("two_chains"));
  const std::string answer = section(html, "answer");
  EXPECT_NE(answer.find("<p>Verdict from the draws: not converged"), std::string::npos);
  EXPECT_NE(answer.find("<p>Only 42 draws, too few for an ESS of 400"), std::string::npos);
  const std::string traces = section(html, "traces");
  const auto tables = pieces(traces, "<table class=\"diagnostics\">", "</table>");
  ASSERT_EQ(tables.size(), 1u);
  // Three quantities, each with two chains and the pool.
  EXPECT_EQ(count(tables.front(), "<tr><td>"), 9);
  EXPECT_EQ(count(tables.front(), "<td>pooled</td><td class=\"num\">42</td>"), 3);
  EXPECT_EQ(count(tables.front(), "<td>1</td><td class=\"num\">21</td>"), 3);

  // A value that never moved has no statistics, and says so.
  const std::string one = section(render(fixture_results("one_chain")), "traces");
  EXPECT_NE(
      one.find("<tr><td>mutation age</td><td>1</td><td class=\"num\">21</td><td class=\"num\">undefined</td>"
               "<td class=\"num\">undefined</td><td class=\"num\">undefined</td><td class=\"num\">undefined</td>"),
      std::string::npos)
      << one;
  EXPECT_EQ(count(one, "<td>pooled</td>"), 0);
}

}  // namespace
}  // namespace hapfine::report
