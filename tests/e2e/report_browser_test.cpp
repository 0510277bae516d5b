// A real browser opens the report: headless Chromium loads the page from a file with no
// network and takes a screenshot. The page must render (a screenshot far richer than that of
// a blank page, which compresses to almost nothing) and log nothing to the console. Copies of
// the page with a measuring script, at windows 800 and 1600 pixels wide, check the layout:
// no sideways scrolling, no text below 11 px, marker numbers apart, labels clear of the
// lines and plots they name, and the count and share columns of long haplotypes in view.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace hapfine::e2e {
namespace {

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr int kWidth = 1200;
constexpr int kHeight = 2000;

struct Screenshot {
  RunResult run;
  std::string png;
};

Screenshot take_screenshot(const std::string& dir, const std::string& page, const std::string& name) {
  const std::string png = dir + "/" + name + ".png";
  const std::string profile = dir + "/profile-" + name;  // a fresh profile: no state from earlier runs
  std::filesystem::remove_all(profile);
  const std::vector<std::string> args = {"-c",
                                         "exec \"$0\" \"$@\" 2>&1",
                                         kChromium,
                                         "--headless",
                                         "--no-sandbox",
                                         "--disable-gpu",
                                         "--disable-quic",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--user-data-dir=" + profile,
                                         "--screenshot=" + png,
                                         "--window-size=" + std::to_string(kWidth) + "," + std::to_string(kHeight),
                                         "--enable-logging=stderr",
                                         "--v=0",
                                         "file://" + page};
  Screenshot shot{run_program(dir, "/bin/sh", args, RunOptions{60, 0, ""}), ""};
  if (file_exists(png)) shot.png = read_file(png);
  return shot;
}

// Lines in which the page itself spoke: console messages and uncaught errors.
std::vector<std::string> console_lines(const std::string& log) {
  std::vector<std::string> found;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(":CONSOLE") != std::string::npos || line.find("Uncaught") != std::string::npos) found.push_back(line);
  }
  return found;
}

unsigned big_endian(const std::string& bytes, std::size_t at) {
  unsigned v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

void expect_png_of_window(const std::string& png, const std::string& what) {
  ASSERT_GT(png.size(), 24u) << what << ": no screenshot written";
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << what;
  EXPECT_EQ(png.substr(12, 4), "IHDR") << what;
  EXPECT_EQ(big_endian(png, 16), static_cast<unsigned>(kWidth)) << what;
  EXPECT_EQ(big_endian(png, 20), static_cast<unsigned>(kHeight)) << what;
}

// The page of one fixture set renders in Chromium, richer than a blank page, with a silent console.
void check_rendering(const std::string& fixture) {
  const std::string dir = scratch_dir("report_browser_" + fixture);
  copy_files(std::string(HAPFINE_E2E_DIR) + "/report_fixtures/" + fixture, dir);
  const RunResult report = run_program(dir, HAPFINE_REPORT_BINARY, {"input.txt"});
  ASSERT_EQ(report.status, 0) << report.stdout_text;
  write_file(dir + "/blank.html", "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body></body></html>\n");

  const Screenshot page = take_screenshot(dir, dir + "/input.txt.html", "report");
  ASSERT_FALSE(page.run.timed_out) << "chromium did not finish within 60 s";
  EXPECT_EQ(page.run.status, 0) << page.run.stdout_text;
  expect_png_of_window(page.png, "report");
  const std::vector<std::string> console = console_lines(page.run.stdout_text);
  EXPECT_TRUE(console.empty()) << "the page wrote to the console, first: " << console.front();

  const Screenshot blank = take_screenshot(dir, dir + "/blank.html", "blank");
  ASSERT_FALSE(blank.run.timed_out) << "chromium did not finish within 60 s";
  expect_png_of_window(blank.png, "blank page");
  // A uniform image compresses to a few kilobytes; text, tables and charts do not.
  EXPECT_GT(page.png.size(), 4 * blank.png.size())
      << "the report's screenshot (" << page.png.size() << " bytes) is hardly richer than a blank page's ("
      << blank.png.size() << " bytes): the page did not render";
}

TEST(ReportBrowser, ChromiumRendersTheReportWithoutConsoleErrors) {
  if (!file_exists(kChromium)) {
    GTEST_SKIP() << "report browser check (headless Chromium renders the report) skipped: " << kChromium
                 << " is not installed (Debian package chromium)";
  }
  for (const std::string fixture : {"two_chains", "founders"}) {
    SCOPED_TRACE(fixture);
    check_rendering(fixture);
  }
}

// Loads a copy of the page with a script at the end of its body that writes what it measures
// into the body's data-measured attribute as "name=value" words, and returns them with
// Chromium's log.
struct Measured {
  RunResult run;
  std::map<std::string, std::string> values;
  double number(const std::string& name) const {
    const auto found = values.find(name);
    return found == values.end() ? NAN : std::stod(found->second);
  }
  std::string text(const std::string& name) const {
    const auto found = values.find(name);
    return found == values.end() ? "" : found->second;
  }
};

Measured measure(const std::string& dir, const std::string& page, int width, const std::string& name,
                 const std::string& script) {
  std::string html = read_file(page);
  const auto body_end = html.rfind("</body>");
  html.insert(body_end == std::string::npos ? html.size() : body_end, "<script>" + script + "</script>");
  const std::string copy = dir + "/" + name + "-" + std::to_string(width) + ".html";
  write_file(copy, html);
  const std::string profile = dir + "/profile-" + name + "-" + std::to_string(width);
  std::filesystem::remove_all(profile);
  const std::vector<std::string> args = {"-c",
                                         "exec \"$0\" \"$@\" 2>.chromium-log",
                                         kChromium,
                                         "--headless",
                                         "--no-sandbox",
                                         "--disable-gpu",
                                         "--disable-quic",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--user-data-dir=" + profile,
                                         "--enable-logging=stderr",
                                         "--v=0",
                                         "--dump-dom",
                                         "--window-size=" + std::to_string(width) + ",1000",
                                         "file://" + copy};
  Measured m{run_program(dir, "/bin/sh", args, RunOptions{60, 0, ""}), {}};
  const std::string dom = m.run.stdout_text;
  const auto at = dom.find("data-measured=\"");
  if (at != std::string::npos) {
    const auto from = at + 15;
    std::istringstream words(dom.substr(from, dom.find('"', from) - from));
    for (std::string word; words >> word;) {
      const auto equals = word.find('=');
      if (equals != std::string::npos) m.values[word.substr(0, equals)] = word.substr(equals + 1);
    }
  }
  m.run.stdout_text = read_file(dir + "/.chromium-log");
  return m;
}

void expect_silent_measurement(const Measured& m, const std::string& what) {
  ASSERT_FALSE(m.run.timed_out) << "chromium did not finish within 60 s";
  EXPECT_EQ(m.run.status, 0) << m.run.stdout_text;
  EXPECT_FALSE(m.values.empty()) << what << ": the script wrote no measurements";
  // The script itself logs nothing; anything else on the console is the page's.
  const std::vector<std::string> console = console_lines(m.run.stdout_text);
  EXPECT_TRUE(console.empty()) << what << ": the page wrote to the console, first: " << console.front();
}

std::string report_of(const std::string& fixture, const std::string& test) {
  const std::string dir = scratch_dir(test + "_" + fixture);
  copy_files(std::string(HAPFINE_E2E_DIR) + "/report_fixtures/" + fixture, dir);
  const RunResult report = run_program(dir, HAPFINE_REPORT_BINARY, {"input.txt"});
  EXPECT_EQ(report.status, 0) << report.stdout_text;
  return dir;
}

constexpr const char* kWidthScript =
    "document.body.setAttribute('data-measured', 'scroll=' + document.documentElement.scrollWidth + "
    "' inner=' + window.innerWidth)";

// The two-chain run, a founder-lineage run of 100 chromosomes whose co-lineage matrix shows 73
// of them, and a run on 99 markers (20 chromosomes, hapfine-simulate --markers 99, 2 short
// chains storing per-individual haplotypes), whose haplotype keys run to 197 characters.
const char* const kWideFixtures[] = {"two_chains", "founders_wide", "markers99"};

TEST(ReportBrowser, PageFitsTheWindowWithoutSidewaysScrollingAt800And1600Pixels) {
  if (!file_exists(kChromium)) {
    GTEST_SKIP() << "report width check skipped: " << kChromium << " is not installed (Debian package chromium)";
  }
  for (const std::string fixture : kWideFixtures) {
    const std::string dir = report_of(fixture, "report_widths");
    for (const int width : {800, 1600}) {
      const Measured m = measure(dir, dir + "/input.txt.html", width, "widths", kWidthScript);
      expect_silent_measurement(m, fixture);
      ASSERT_EQ(m.number("inner"), width) << "the window is not " << width << " pixels wide";
      EXPECT_LE(m.number("scroll"), m.number("inner"))
          << fixture << ": the page scrolls sideways at " << width << " pixels";
    }
  }
}

// Measures the page as drawn: the smallest font size of any text shown (an SVG text's size
// times the scale its chart is drawn at), marker numbers that overlap or touch, trace notes that reach
// into the plot, the largest gap from x tick labels to their axis title and from a chart to
// its caption, the smallest and largest from y tick labels to their rotated title, and haplotype table
// cells pushed out of view (past the window or their scrolling box).
constexpr const char* kLayoutScript = R"js((function () {
  var m = {font: 1e9, fontAt: '', overlaps: 0, overlapAt: '', struck: 0, struckAt: '', titleGap: 0, titleGapAt: '',
           yTitleGap: 1e9, yTitleGapAt: '', yTitleFar: 0, yTitleFarAt: '', captionGap: 0, captionGapAt: '', hidden: 0, hiddenAt: ''};
  function describe(el) {
    return ((el.getAttribute('class') || el.tagName) + ' ' + el.textContent.trim().slice(0, 24)).replace(/\W+/g, '_');
  }
  function box(el) { return el.getBoundingClientRect(); }
  function crowd(a, b) {  // closer than 2 px side by side, on one line
    return a.left < b.right + 2 && b.left < a.right + 2 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
  }
  var all = document.body.getElementsByTagName('*');
  for (var i = 0; i < all.length; i++) {
    var el = all[i], tag = el.tagName.toLowerCase(), own = '';
    if (tag === 'title' || tag === 'script' || tag === 'style') continue;
    for (var n = el.firstChild; n; n = n.nextSibling) if (n.nodeType === 3) own += n.nodeValue;
    if (!own.trim() || el.getClientRects().length === 0) continue;
    var scale = 1;
    if (el instanceof SVGGraphicsElement) { var ctm = el.getScreenCTM(); scale = Math.hypot(ctm.a, ctm.b); }
    var size = parseFloat(getComputedStyle(el).fontSize) * scale;
    if (size < m.font) { m.font = size; m.fontAt = describe(el); }
  }
  var charts = document.querySelectorAll('svg.chart');
  for (var s = 0; s < charts.length; s++) {
    var svg = charts[s];
    var labels = svg.querySelectorAll('.marker-label');
    for (var a = 0; a < labels.length; a++)
      for (var b = a + 1; b < labels.length; b++)
        if (crowd(box(labels[a]), box(labels[b])) && !m.overlaps++)
          m.overlapAt = labels[a].textContent + '_' + labels[b].textContent;
    var shade = svg.querySelector('rect.burnin'), notes = svg.querySelectorAll('.note-label');
    for (var k = 0; shade && k < notes.length; k++)
      if (box(notes[k]).bottom > box(shade).top + 0.5 && !m.struck++) m.struckAt = describe(notes[k]);
    var ticks = svg.querySelectorAll('text.tick-label.x'), title = svg.querySelector('text.axis-label.x');
    if (ticks.length && title) {
      var lowest = -1e9;
      for (var t = 0; t < ticks.length; t++) lowest = Math.max(lowest, box(ticks[t]).bottom);
      if (box(title).top - lowest > m.titleGap) { m.titleGap = box(title).top - lowest; m.titleGapAt = describe(svg); }
    }
    var yTicks = svg.querySelectorAll('text.tick-label.y'), yTitle = svg.querySelector('text.axis-label.y');
    if (yTicks.length && yTitle) {
      var leftmost = 1e9;
      for (var y = 0; y < yTicks.length; y++) leftmost = Math.min(leftmost, box(yTicks[y]).left);
      var ygap = leftmost - box(yTitle).right;
      if (ygap < m.yTitleGap) { m.yTitleGap = ygap; m.yTitleGapAt = describe(svg); }
      if (ygap > m.yTitleFar) { m.yTitleFar = ygap; m.yTitleFarAt = describe(svg); }
    }
    var caption = svg.parentElement.querySelector('figcaption');
    if (caption) {
      var texts = svg.querySelectorAll('text'), last = box(svg).top;
      for (var x = 0; x < texts.length; x++) last = Math.max(last, box(texts[x]).bottom);
      if (box(caption).top - last > m.captionGap) { m.captionGap = box(caption).top - last; m.captionGapAt = describe(svg); }
    }
  }
  var cells = document.querySelectorAll('#haplotypes td');
  for (var c = 0; c < cells.length; c++) {
    var right = document.documentElement.clientWidth;
    for (var up = cells[c].parentElement; up && up !== document.body; up = up.parentElement)
      if (getComputedStyle(up).overflowX !== 'visible') right = Math.min(right, box(up).right);
    if (box(cells[c]).right > right + 0.5 && !m.hidden++) m.hiddenAt = describe(cells[c]);
  }
  var out = [];
  for (var key in m) out.push(key + '=' + (typeof m[key] === 'number' ? m[key].toFixed(2) : (m[key] || '-')));
  document.body.setAttribute('data-measured', out.join(' '));
})())js";

TEST(ReportBrowser, TextStaysReadableAndLabelsClearAt800And1600Pixels) {
  if (!file_exists(kChromium)) {
    GTEST_SKIP() << "report layout check skipped: " << kChromium << " is not installed (Debian package chromium)";
  }
  for (const std::string fixture : kWideFixtures) {
    const std::string dir = report_of(fixture, "report_layout");
    for (const int width : {800, 1600}) {
      SCOPED_TRACE(fixture + " at " + std::to_string(width) + " pixels");
      const Measured m = measure(dir, dir + "/input.txt.html", width, "layout", kLayoutScript);
      expect_silent_measurement(m, fixture);
      EXPECT_GE(m.number("font"), 11) << "the smallest text: " << m.text("fontAt");
      EXPECT_EQ(m.number("overlaps"), 0) << "marker numbers overlap or touch, first " << m.text("overlapAt");
      EXPECT_EQ(m.number("struck"), 0) << "a trace note reaches into the plot: " << m.text("struckAt");
      EXPECT_LE(m.number("titleGap"), 12) << "an x-axis title far below its tick labels: " << m.text("titleGapAt");
      EXPECT_GE(m.number("yTitleGap"), 0) << "a y-axis title over its tick labels: " << m.text("yTitleGapAt");
      EXPECT_LE(m.number("yTitleFar"), 12) << "a y-axis title far from its tick labels: " << m.text("yTitleFarAt");
      EXPECT_LE(m.number("captionGap"), 12) << "a caption far below its chart: " << m.text("captionGapAt");
      EXPECT_EQ(m.number("hidden"), 0) << "a haplotype table cell out of view: " << m.text("hiddenAt");
    }
  }
}

}  // namespace
}  // namespace hapfine::e2e
