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

// Summary and page come from the same results, and the fixed version 9.9.9 gives the tests a text
// they can look for.
std::string render(const RunResults& r) {
  return render_report(r, summarise_run(r), "9.9.9");
}

// Counts matches that don't overlap, since each search resumes behind the last match. Leaving the
// closing quote off `what` counts by prefix: <rect class="bar takes in marked and unmarked bars
// alike. `what` must not be empty, or the search would never move on.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Every piece of `html` that starts with `open` and runs to the next `close`.
std::vector<std::string> pieces(const std::string& html, const std::string& open, const std::string& close) {
  std::vector<std::string> found;
  // The search resumes one character after the opening, not after the close, so a piece that
  // begins inside another is found as well.
  for (auto at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
    const auto end = html.find(close, at);
    // A piece keeps its opening text but not its closing text. Without a close it runs to the end
    // of the page.
    found.push_back(html.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return found;
}

// Cuts one section out of the page by its id, so that a later search can't be satisfied by a text
// elsewhere. The cut ends at the first closing tag, which relies on sections not being nested.
std::string section(const std::string& html, const std::string& id) {
  const auto found = pieces(html, "<section id=\"" + id + "\"", "</section>");
  // An ASSERT would need a function returning void, so the helpers that return a value use EXPECT
  // and fall back to an empty string; the calling test then goes on with that.
  EXPECT_EQ(found.size(), 1u) << id;
  return found.empty() ? "" : found.front();
}

// `chain` is the number as the page writes it, counted from 1. The quote after it keeps chain 1
// from matching chain 10, and the attributes must stand in just this order.
std::string histogram(const std::string& html, const std::string& quantity, const std::string& chain) {
  const auto found = pieces(
      html, "<svg class=\"chart histogram\" data-quantity=\"" + quantity + "\" data-chain=\"" + chain + "\"", "</svg>");
  EXPECT_EQ(found.size(), 1u) << quantity << " chain " << chain;
  return found.empty() ? "" : found.front();
}

// The marks of a drawn histogram in bar order: "1" for a bar of the highest-density region.
std::string drawn_marks(const std::string& svg) {
  std::string marks;
  // The prefix finds both kinds of bar, and rfind at position 0 asks whether the piece starts with
  // the marked form. A plain bar followed by a marked one thus gives "01".
  for (const auto& bar : pieces(svg, "<rect class=\"bar", ">"))
    marks += bar.rfind("<rect class=\"bar hdr\"", 0) == 0 ? '1' : '0';
  return marks;
}

// Writes the marks read from the file in the form drawn_marks gives, so that the two compare as
// strings and a failure shows which bar differs.
std::string file_marks(const HistogramBlock& block) {
  std::string marks;
  for (const auto& bar : block.bars) marks += bar.in_region ? '1' : '0';
  return marks;
}

// Section ids as the page writes them. The test of missing files has its own list without
// "answer", so a new section has to be added in both places.
const char* const kSections[] = {"answer", "location", "age", "traces", "haplotypes", "parameters"};

TEST(ReportHtml, ShowsEverySectionOfAFinishedRun) {
  const std::string html = render(fixture_results("two_chains"));
  for (const char* id : kSections) {
    // rfind at position 0 tests the start of the section: the class right after the id must be
    // "shown", where a section without data has "left-out".
    EXPECT_EQ(section(html, id).rfind("<section id=\"" + std::string(id) + "\" class=\"shown\">", 0), 0u) << id;
  }
  EXPECT_NE(html.find("<title>hapfine report: input.txt</title>"), std::string::npos);
  EXPECT_NE(html.find("hapfine-report 9.9.9"), std::string::npos);
}

TEST(ReportHtml, DrawsOneHistogramPerChainWithTheFileMarksOnTheRightBars) {
  const RunResults r = fixture_results("two_chains");
  const std::string html = render(r);
  // The list holds pointers so that the parsed files are not copied. Both files must have data
  // here, as `file->data` is used unchecked.
  for (const auto& [quantity, file] : {std::pair{"location", &r.locations}, std::pair{"age", &r.ages}}) {
    const auto& chains = file->data->chains;
    for (std::size_t c = 0; c < chains.size(); ++c) {
      // Chains count from 0 in the results and from 1 on the page.
      const std::string svg = histogram(html, quantity, std::to_string(c + 1));
      EXPECT_EQ(count(svg, "<rect class=\"bar"), 10) << quantity << c;  // histbars of the log
      // Comparing whole strings checks the position of the marks as well as their number, so marks
      // moved along by one bar would fail.
      EXPECT_EQ(drawn_marks(svg), file_marks(chains[c])) << quantity << c;
    }
    EXPECT_EQ(count(section(html, quantity), "<svg class=\"chart histogram\""), 3) << quantity;  // two chains, pooled
  }
  // The age histogram of chain 1 has a marked bar among unmarked ones of equal or lower count.
  EXPECT_EQ(file_marks(r.ages.data->chains[0]), "1111110010");
}

TEST(ReportHtml, PutsMarkersAndTheSimulatedLocationOnTheLocationAxisOnly) {
  const std::string html = render(fixture_results("two_chains"));
  // The map strip shows every marker; the zoomed charts those in their window.
  const auto strip = pieces(html, "<svg class=\"chart map-strip\"", "</svg>");
  // ASSERT, because the lines below index the first piece.
  ASSERT_EQ(strip.size(), 1u);
  EXPECT_EQ(count(strip[0], "<g class=\"marker\">"), 5);
  // One Morgan is 100 centimorgans, so 0.01 M is 1 cM.
  EXPECT_NE(strip[0].find("<title>marker 3 at 0.01 M (1 cM)</title>"), std::string::npos);
  const std::string location = histogram(html, "location", "1");
  // At least one marker but fewer than the strip's five shows that the chart is cut to a window
  // and still draws the markers inside it.
  EXPECT_GE(count(location, "<g class=\"marker\">"), 1);
  EXPECT_LT(count(location, "<g class=\"marker\">"), 5);
  EXPECT_NE(location.find(">M3</text>"), std::string::npos);
  EXPECT_EQ(count(location, "<g class=\"simulated\">"), 1);
  // The age axis is in generations, so positions on the map have no place on it.
  const std::string age = histogram(html, "age", "1");
  EXPECT_EQ(count(age, "<g class=\"marker\">"), 0);
  EXPECT_EQ(count(age, "<g class=\"simulated\">"), 0);
}

TEST(ReportHtml, ZoomsTheLocationChartsAndSharesOneAxisAcrossChains) {
  const std::string html = render(fixture_results("two_chains"));
  for (const char* quantity : {"location", "age"}) {
    const std::string s = section(html, quantity);
    const auto overlay = pieces(s, "<svg class=\"chart overlay\"", "</svg>");
    ASSERT_EQ(overlay.size(), 1u) << quantity;
    // One outline for each chain; the pool is not drawn as an outline here.
    EXPECT_EQ(count(overlay[0], "<path class=\"series outline"), 2) << quantity;
    EXPECT_GE(count(overlay[0], "<rect class=\"region\""), 1) << quantity;
    // Every histogram of the section has the same tick labels: one shared axis.
    const auto charts = pieces(s, "<svg class=\"chart histogram\"", "</svg>");
    ASSERT_EQ(charts.size(), 3u) << quantity;
    const auto ticks = [](const std::string& svg) {
      std::string labels;
      // Each piece starts at the opening tag, so the attributes of a tick are compared along with
      // its label. The bar between labels keeps "1" and "12" from reading like "11" and "2".
      for (const auto& t : pieces(svg, "<text class=\"tick-label x", "</text>")) labels += t + "|";
      return labels;
    };
    EXPECT_EQ(ticks(charts[0]), ticks(charts[1])) << quantity;
    // Both comparisons are against the first chart, which is enough to show that the two chains
    // and the pool agree.
    EXPECT_EQ(ticks(charts[0]), ticks(charts[2])) << quantity;
  }
  const std::string location = section(html, "location");
  EXPECT_NE(location.find(" cM</text>"), std::string::npos);
  EXPECT_NE(location.find("<rect class=\"search\""), std::string::npos);
  EXPECT_NE(location.find("<rect class=\"window\""), std::string::npos);
}

TEST(ReportHtml, DrawsEveryTraceWithBurnInAndConvergence) {
  const std::string traces = section(render(fixture_results("two_chains")), "traces");
  for (const char* name : {"location", "log-posterior", "age", "psrf", "acceptance-0", "acceptance-1", "acceptance-2",
                           "acceptance-3", "acceptance-4"}) {
    const auto svg = pieces(traces, "<svg class=\"chart trace\" data-trace=\"" + std::string(name) + "\"", "</svg>");
    ASSERT_EQ(svg.size(), 1u) << name;
    EXPECT_EQ(count(svg[0], "<rect class=\"burnin\""), 1) << name;
    // The psrf compares the chains with each other and so has one line, where the other traces
    // have one line per chain.
    EXPECT_EQ(count(svg[0], "<path class=\"series"), std::string(name) == "psrf" ? 1 : 2) << name;
  }
  EXPECT_NE(traces.find("Last value: 1.03965 (below 1.1)."), std::string::npos);
  EXPECT_EQ(count(traces, "<table class=\"acceptance\">"), 1);
}

TEST(ReportHtml, ListsHaplotypesIndividualsAndParameters) {
  const std::string html = render(fixture_results("two_chains"));
  const std::string haplotypes = section(html, "haplotypes");
  const auto tables = pieces(haplotypes, "<table class=\"haplotypes\">", "</table>");
  ASSERT_EQ(tables.size(), 2u);  // over the sampling iterations, and the final genealogy
  // Only rows that open with a <td> cell are counted, which leaves out a heading row made of <th>
  // cells.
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
  // The same estimate in both units: 0.01506 Morgans times 100 is 1.506 cM.
  EXPECT_NE(answer.find("<p>The mutation most probably lies at 0.01506 Morgans, 1.506 cM"), std::string::npos);
  EXPECT_NE(answer.find("map units of the input file; ages in generations"), std::string::npos);
  const auto tables = pieces(answer, "<table class=\"estimates\">", "</table>");
  // The first table is the location's and the second the age's.
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(count(tables[0], "<tr><td>"), 3);  // chain 1, chain 2, pooled
  EXPECT_NE(tables[0].find("<td>pooled</td>"), std::string::npos);
  EXPECT_NE(tables[0].find("between marker 3 (0.01) and marker 4 (0.02)"), std::string::npos);
}

// two_chains beside a table at 117,000,000 + 10,000,000 m bp on chr7 (report_fixtures.h).
TEST(ReportHtml, AnswersWithGenomePositionsAndMarkerIdsWithAMarkerTable) {
  const std::string answer = section(render(testing::fixture_results_with_markers("two_chains")), "answer");
  // Base pairs come from the estimate before it is rounded for display. The printed 0.01506 would
  // give 117,000,000 + 150,600 = 117,150,600; the expected 117,150,633 belongs to a mode of about
  // 0.0150633.
  EXPECT_NE(answer.find("<p>The mutation most probably lies at 0.01506 Morgans (chr7:117,150,633), 1.506 cM "
                        "(posterior mode, pooled over 2 chains), between marker 3 (rs3, 0.01) and marker 4 (rs4, "
                        "0.02). Its 95% highest-density region is [0.009304, 0.01954] (chr7:117,093,036-117,195,430); "
                        "median 0.01399 (chr7:117,139,933), mean 0.01403 (chr7:117,140,323).</p>"),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find("Genome positions (chr7) are interpolated linearly in the map between the neighbouring "
                        "markers of input.txt.markers.tsv"),
            std::string::npos);
  const auto tables = pieces(answer, "<table class=\"estimates\">", "</table>");
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_NE(tables[0].find("<th>mode on the genome</th><th>95% highest-density region on the genome</th>"),
            std::string::npos);
  EXPECT_NE(tables[0].find("<td>between marker 3 (rs3, 0.01) and marker 4 (rs4, 0.02)</td><td>chr7:117,150,633</td>"
                           "<td>chr7:117,093,036-117,195,430</td></tr>"),
            std::string::npos)
      << tables[0];
  // The age's table has no place on the genome.
  EXPECT_EQ(tables[1].find("genome"), std::string::npos);

  // A table the report does not use leaves the answer as it is without one.
  std::vector<MarkerRow> rows = testing::fixture_marker_rows();
  // rows[1] is marker 2. Moving it alone to another chromosome leaves the table with two, between
  // which no position can be interpolated.
  rows[1].chrom = "chr8";
  RunResults refused = fixture_results("two_chains");
  use_marker_table(rows, "input.txt.markers.tsv", refused);
  const std::string refused_html = render(refused);
  // Compares the whole section with that of a run without a table, so a single genome position or
  // marker id left behind would fail. The reason for the refusal is looked for in the location
  // section instead.
  EXPECT_EQ(section(refused_html, "answer"), section(render(fixture_results("two_chains")), "answer"));
  EXPECT_NE(section(refused_html, "location")
                .find("input.txt.markers.tsv places marker 1 on chromosome chr7 and "
                      "marker 2 on chr8: base-pair positions are not shown"),
            std::string::npos);
}

TEST(ReportHtml, DrawsOneChainWithoutPoolPsrfOrAcceptance) {
  const std::string html = render(fixture_results("one_chain"));
  for (const char* quantity : {"location", "age"}) {
    // With one chain a pooled histogram would only repeat it, so there is one chart where two
    // chains give three.
    EXPECT_EQ(count(section(html, quantity), "<svg class=\"chart histogram\""), 1) << quantity;
    EXPECT_EQ(count(histogram(html, quantity, "1"), "<rect class=\"bar"), 8) << quantity;
  }
  EXPECT_EQ(drawn_marks(histogram(html, "age", "1")), "00000000");  // all samples equal: nothing marked
  const std::string traces = section(html, "traces");
  EXPECT_EQ(count(traces, "data-trace=\"psrf\""), 0);
  // The open-ended prefix covers acceptance-0 and the ones after it in a single count.
  EXPECT_EQ(count(traces, "data-trace=\"acceptance"), 0);
  EXPECT_NE(traces.find("Acceptance proportions were not stored"), std::string::npos);
  EXPECT_NE(traces.find("none: one chain"), std::string::npos);
  const std::string haplotypes = section(html, "haplotypes");
  EXPECT_NE(haplotypes.find("input.txt.hpf is empty: the run did not store population haplotypes."), std::string::npos);
  EXPECT_NE(haplotypes.find("input.txt.hin is empty: the run did not store individual haplotypes."), std::string::npos);
  // Of the two tables a full run shows, one remains, because the population haplotypes file is
  // empty.
  EXPECT_EQ(count(haplotypes, "<table class=\"haplotypes\">"), 1);
}

TEST(ReportHtml, LeavesOutTheSectionsOfAnInterruptedRunWithTheirReason) {
  const std::string html = render(fixture_results("interrupted"));
  // The tail shared by the three notes. The file names below end in a space, so the first note
  // reads "input.txt.sig is empty: it is written after the last iteration" and so on.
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
  // Samples are written while the run goes on, so an interrupted run still has traces to show,
  // with a note on the line that was cut off.
  EXPECT_EQ(traces.rfind("<section id=\"traces\" class=\"shown\">", 0), 0u);
  EXPECT_NE(traces.find("The last line of input.txt.dat was unfinished"), std::string::npos);
  EXPECT_NE(section(html, "answer").find("can&#39;t be estimated"), std::string::npos);
}

TEST(ReportHtml, LeavesOutEverySectionOfMissingFiles) {
  // Gives the texts their file names but no contents, so the page can name each file it did not
  // find.
  ResultTexts texts = result_file_names("input.txt");
  texts.log.exists = true;  // an empty log, nothing else
  const std::string html = render(parsed_results(texts));
  for (const char* id : {"location", "age", "traces", "haplotypes", "parameters"}) {
    EXPECT_EQ(section(html, id).rfind("<section id=\"" + std::string(id) + "\" class=\"left-out\">", 0), 0u) << id;
  }
  // A file that is absent and one that is there but empty get different reasons; the log alone was
  // set to exist.
  EXPECT_NE(html.find("Left out: input.txt.sig was not found."), std::string::npos);
  EXPECT_NE(html.find("Left out: input.txt.log is empty."), std::string::npos);
}

TEST(ReportHtml, EscapesEveryTextTakenFromFiles) {
  ResultTexts texts = fixture_texts("two_chains");
  // Puts the five characters with a meaning in HTML (<, >, &, " and ') into a value that the
  // parameters section prints.
  texts.log.text = replaced(texts.log.text, "Rootstate\n1 2 1 1 2 ", "Rootstate\n<b>&\"x'</b>");
  RunResults r;
  // Parsed directly because the input's name has to carry markup too; it reaches the page by
  // another way than the log's text.
  ASSERT_TRUE(parse_results("run<1>&.txt", texts, r).is_ok());
  const std::string html = render(r);
  // Each character must be escaped exactly once. Escaping the ampersand after the others would
  // turn &lt; into &amp;lt; and fail here.
  EXPECT_NE(html.find("&lt;b&gt;&amp;&quot;x&#39;&lt;/b&gt;"), std::string::npos);
  // This holds only as long as the page's own markup has no <b>; the verdict uses <strong>.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("<title>hapfine report: run&lt;1&gt;&amp;.txt</title>"), std::string::npos);
  EXPECT_EQ(html.find("run<1>"), std::string::npos);
}

TEST(ReportHtml, NeedsNoScriptAndNoNetwork) {
  const std::string html = render(fixture_results("two_chains"));
  // Tags and attributes that make a browser load or run something, and the two ways a style sheet
  // can fetch a file.
  for (const char* forbidden : {"<script", "<link", "<iframe", " src=", "url(", "@import", "https:"}) {
    EXPECT_EQ(html.find(forbidden), std::string::npos) << forbidden;
  }
  // The only address is the SVG namespace, which names and fetches nothing.
  EXPECT_EQ(count(html, "http:"), count(html, "http://www.w3.org/2000/svg\""));
  // The doctype has to be the very first text, or browsers fall back to quirks mode.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
}

TEST(ReportHtml, ShowsTheVerdictAndTheDiagnosticsOfEveryChainAndThePool) {
  const std::string html = render(fixture_results("two_chains"));
  const std::string answer = section(html, "answer");
  // The verdict with its reasons heads the answer; the psrf stands with the diagnostics.
  EXPECT_EQ(answer.find("<div class=\"answer\">\n<p class=\"verdict\"><strong>Verdict: not converged ("),
            answer.find("<div class=\"answer\">"))
      << answer;
  // The psrf and the agreement of the chains belong to the diagnostics under the traces and must
  // not be repeated in the answer.
  EXPECT_EQ(answer.find("psrf"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("chains agree"), std::string::npos) << answer;
  // 42 draws are the 21 of each chain taken together, as the rows of the diagnostics table show.
  EXPECT_NE(answer.find("<p>Only 42 draws, too few for an ESS of 400"), std::string::npos);
  const std::string traces = section(html, "traces");
  const auto tables = pieces(traces, "<table class=\"diagnostics\">", "</table>");
  ASSERT_EQ(tables.size(), 1u);
  // Three quantities, each with two chains and the pool.
  EXPECT_EQ(count(tables.front(), "<tr><td>"), 9);
  // One pooled row for each of the three quantities, with 21 + 21 = 42 draws.
  EXPECT_EQ(count(tables.front(), "<td>pooled</td><td class=\"num\">42</td>"), 3);
  EXPECT_EQ(count(tables.front(), "<td>1</td><td class=\"num\">21</td>"), 3);

  // A value that never moved has no statistics, and says so.
  const std::string one = section(render(fixture_results("one_chain")), "traces");
  EXPECT_NE(
      one.find("<tr><td>mutation age</td><td>1</td><td class=\"num\">21</td><td class=\"num\">undefined</td>"
               "<td class=\"num\">undefined</td><td class=\"num\">undefined</td><td class=\"num\">undefined</td>"),
      std::string::npos)
      << one;
  // With a single chain there is nothing to pool, so the table has no pooled row.
  EXPECT_EQ(count(one, "<td>pooled</td>"), 0);
}

TEST(ReportHtml, LeavesTheLogsUnsetFrequenciesOutOfTheParametersAndSaysWhy) {
  const std::string parameters = section(render(fixture_results("two_chains")), "parameters");
  EXPECT_EQ(parameters.find("<th>Frequencies</th>"), std::string::npos);
  // Only the one line is dropped; the other parameters of the log stay in the table.
  EXPECT_NE(parameters.find("<th>Map distances</th>"), std::string::npos);
  EXPECT_NE(parameters.find("Left out: the log&#39;s &quot;Frequencies&quot; line, written before the starting "
                            "allele frequencies are computed"),
            std::string::npos);
}

TEST(ReportHtml, WritesIterationsAndCountsAsWholeNumbers) {
  // A trace long enough for ticks at 10000, 15000, 20000.
  ResultTexts texts = fixture_texts("one_chain");
  std::string dat;
  // 0 to 25000 in steps of 500 gives 51 lines. Only the iteration changes, so a large number on
  // the axis can come from nothing else in the samples.
  for (int i = 0; i <= 25000; i += 500) {
    dat += std::to_string(i) + " 0.012 -50 100 -40\n";
  }
  texts.samples.text = dat;
  texts.log.text = replaced(texts.log.text, "\"Real\" iterations\n100", "\"Real\" iterations\n24981");
  const std::string html = render(parsed_results(texts));
  const std::string traces = section(html, "traces");
  // An exponent, as in 1.5e+04, would show that an iteration was written as a floating-point
  // number.
  EXPECT_EQ(traces.find("e+0"), std::string::npos);
  EXPECT_NE(traces.find(">15000</text>"), std::string::npos);
  for (const auto& svg : pieces(html, "<svg class=\"chart histogram\"", "</svg>")) {
    for (const auto& label : pieces(svg, "<text class=\"tick-label y\"", "</text>")) {
      // The piece ends before its closing tag, so what follows the last '>' is the label's text.
      const std::string value = label.substr(label.rfind('>') + 1);
      // Anything but a digit fails, so a decimal point, a sign or an exponent in a count is
      // caught.
      EXPECT_EQ(value.find_first_not_of("0123456789"), std::string::npos) << value;
    }
  }
}

// Reads the expected output files of an end-to-end case, named by its directory, in place of the
// small fixtures. A failed read is reported with its reason, and parsing goes on with what was
// read.
RunResults golden_results(const std::string& run_case) {
  ResultTexts texts;
  const Status read =
      read_result_texts(std::string(HAPFINE_TEST_DATA) + "/e2e/cases/" + run_case + "/expected/input.txt", texts);
  EXPECT_TRUE(read.is_ok()) << read.text();
  return parsed_results(texts);
}

// Cuts from the caption to the end of its table. The closing caption tag is part of the search, so
// individual 1 does not match individual 10.
std::string card(const std::string& html, int individual) {
  const auto found = pieces(html, "<caption>individual " + std::to_string(individual) + "</caption>", "</table>");
  EXPECT_EQ(found.size(), 1u) << individual;
  return found.empty() ? "" : found.front();
}

TEST(ReportHtml, SaysWhatAnIndividualIsAndMarksImputedAllelesOfHaplotypes) {
  const std::string haplotypes = section(render(golden_results("haplotypes_missing_flipall")), "haplotypes");
  EXPECT_NE(haplotypes.find("An individual is one disease chromosome"), std::string::npos);
  // Rows "3 1 1", "1 2 -1", "2 -1 -1": individuals 1-3 complete, 4 missing its second allele, 5 and 6 both.
  EXPECT_EQ(count(card(haplotypes, 1), "class=\"imputed\""), 0);
  // The known allele 2 stands plain and the mark begins only at the second marker, so a mark
  // around the whole haplotype would fail.
  EXPECT_NE(card(haplotypes, 4).find("<td class=\"alleles\">2 <span class=\"imputed\""), std::string::npos);
  EXPECT_EQ(count(card(haplotypes, 4), "class=\"imputed\""), 1);
  const std::string six = card(haplotypes, 6);
  // The leading number of an input row counts its copies: 3 + 1 + 2 makes six individuals, the
  // last two with both alleles missing. Every haplotype listed for individual 6 therefore has two
  // marked alleles.
  EXPECT_EQ(count(six, "class=\"imputed\""), 2 * count(six, "<td class=\"alleles\">"));
  EXPECT_NE(haplotypes.find("missing in the input, imputed by the sampler"), std::string::npos);
}

TEST(ReportHtml, SaysWhatAnIndividualIsAndMarksImputedMarkersOfGenotypes) {
  const std::string haplotypes = section(render(golden_results("genotypes_model0")), "haplotypes");
  EXPECT_NE(haplotypes.find("An individual is one genotyped person"), std::string::npos);
  EXPECT_EQ(count(card(haplotypes, 1), "class=\"imputed\""), 0);
  // Row 3 "2/2 1/1 -1/1": the third marker, in both halves of every key.
  const std::string three = card(haplotypes, 3);
  // Without this check a card with no rows would pass the next line as 0 == 0.
  EXPECT_GT(count(three, "<td class=\"alleles\">"), 0);
  EXPECT_EQ(count(three, "class=\"imputed\""), 2 * count(three, "<td class=\"alleles\">"));
}

TEST(ReportHtml, KeepsShareBarsOnATrackOfTheirOwn) {
  const std::string haplotypes = section(render(fixture_results("two_chains")), "haplotypes");
  // The search text holds the track and the bar directly inside it, so equal counts mean one such
  // pair for each share cell.
  EXPECT_EQ(count(haplotypes, "<span class=\"share-track\"><i class=\"share\""),
            count(haplotypes, "<td class=\"share-cell\">"));
  EXPECT_NE(haplotypes.find("<div class=\"individuals\" style=\"--card:"), std::string::npos);
}

}  // namespace
}  // namespace hapfine::report
