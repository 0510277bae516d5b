// hapfine-report on the result files of every golden run of the main program (cases/*/expected):
// each page has every section, one histogram per chain with the run's number of bars and the
// file's marks on the right bars, or the section left out when the run wrote no histograms.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace hapfine::e2e {
namespace {

// Splits at any run of white space; a blank line gives an empty vector, which callers must check
// before they read the first field.
std::vector<std::string> fields_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string f; in >> f;) fields.push_back(f);
  return fields;
}

// The region marks of each chain's block of a histogram file, "1" for a marked bar.
std::vector<std::string> marks_per_chain(const std::string& text) {
  // A block's marks gather in `current` until its closing line. Text without such a line gives no
  // blocks, which check_histograms takes as a run without histograms.
  std::vector<std::string> blocks;
  std::string current;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> f = fields_of(line);
    if (f.empty()) continue;
    // The line starting with "99%" ends a chain's block. It is tested before the field count, so
    // it can't be taken for a bar, whose line has four fields with the mark last.
    if (f[0] == "99%") {
      blocks.push_back(current);
      current.clear();
    } else if (f.size() == 4) {
      current += f[3];
    }
  }
  return blocks;
}

// Reads the number on the line after the caption; -1 when the caption is not there.
int log_value(const std::string& log, const std::string& caption) {
  const auto at = log.find(caption + "\n");
  return at == std::string::npos ? -1 : std::stoi(log.substr(at + caption.size() + 1));
}

// Each piece starts with `open` and stops just before the next `close`.
std::vector<std::string> pieces(const std::string& html, const std::string& open, const std::string& close) {
  std::vector<std::string> found;
  for (auto at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
    found.push_back(html.substr(at, html.find(close, at) - at));
  }
  return found;
}

// Gives the bars in the form marks_per_chain uses, so the two can be compared as texts: a plain
// bar followed by two marked ones gives "011". The opening text lacks its closing quote on
// purpose, to match both the class "bar" and the class "bar hdr".
std::string drawn_marks(const std::string& svg) {
  std::string marks;
  for (const auto& bar : pieces(svg, "<rect class=\"bar", ">"))
    marks += bar.rfind("<rect class=\"bar hdr\"", 0) == 0 ? '1' : '0';
  return marks;
}

void check_histograms(const std::string& html, const std::string& quantity, const std::string& file_text, int bars,
                      const std::string& where) {
  const std::vector<std::string> chains = marks_per_chain(file_text);
  if (chains.empty()) {
    EXPECT_NE(html.find("<section id=\"" + quantity + "\" class=\"left-out\">"), std::string::npos) << where;
    return;
  }
  const std::string open = "<svg class=\"chart histogram\" data-quantity=\"" + quantity + "\" data-chain=\"";
  for (std::size_t c = 0; c < chains.size(); ++c) {
    // The page numbers chains from 1. The quote after the number keeps chain 1 from also matching
    // chain 10.
    const auto svg = pieces(html, open + std::to_string(c + 1) + "\"", "</svg>");
    // Must end the check on failure, because svg[0] is read next.
    ASSERT_EQ(svg.size(), 1u) << where << " " << quantity << " chain " << c + 1;
    EXPECT_EQ(static_cast<int>(drawn_marks(svg[0]).size()), bars) << where << " " << quantity;
    EXPECT_EQ(drawn_marks(svg[0]), chains[c]) << where << " " << quantity << " chain " << c + 1;
  }
  // The page must not draw a chain beyond those in the file.
  EXPECT_TRUE(pieces(html, open + std::to_string(chains.size() + 1) + "\"", "</svg>").empty()) << where;
}

TEST(ReportGolden, EveryGoldenRunGivesAWellFormedReport) {
  const std::string cases = std::string(HAPFINE_E2E_DIR) + "/cases";
  const std::vector<std::string> names = list_dir(cases);
  // Without this, an empty case directory would let the loop pass with nothing checked.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    const std::string expected = cases + "/" + name + "/expected";
    if (!file_exists(expected + "/input.txt.log")) continue;
    const std::string dir = scratch_dir("report_golden_" + name);
    copy_files(expected, dir);
    const RunResult run = run_program(dir, HAPFINE_REPORT_BINARY, {"input.txt"});
    ASSERT_EQ(run.status, 0) << name << ": " << run.stdout_text;
    const std::string html = read_file(dir + "/input.txt.html");
    // The text ends after the id, so a section counts whether it is shown or left out.
    for (const char* id : {"answer", "location", "age", "traces", "haplotypes", "parameters"}) {
      EXPECT_NE(html.find("<section id=\"" + std::string(id) + "\""), std::string::npos) << name << " " << id;
    }
    const std::string log = read_file(dir + "/input.txt.log");
    // A log without this caption gives -1, which no number of drawn bars equals.
    const int bars = log_value(log, "Histogram bars");
    check_histograms(html, "location", read_file(dir + "/input.txt.sig"), bars, name);
    check_histograms(html, "age", read_file(dir + "/input.txt.tre"), bars, name);
  }
}

}  // namespace
}  // namespace hapfine::e2e
