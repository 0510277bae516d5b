// A real browser opens the report: headless Chromium loads the page from a file with no
// network and takes a screenshot. The page must render (a screenshot far richer than that of
// a blank page, which compresses to almost nothing) and log nothing to the console.
#include <gtest/gtest.h>

#include <filesystem>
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

// Loads a copy of the page with one line of script that writes the page's scroll width and
// the window's inner width into the DOM, and returns the dumped DOM and Chromium's log.
struct Measured {
  RunResult run;
  long scroll_width = -1;
  long inner_width = -1;
};

Measured measure_widths(const std::string& dir, const std::string& page, int width) {
  std::string html = read_file(page);
  const std::string probe =
      "<script>document.body.setAttribute('data-widths', "
      "document.documentElement.scrollWidth + ' ' + window.innerWidth)</script>";
  const auto body_end = html.rfind("</body>");
  html.insert(body_end == std::string::npos ? html.size() : body_end, probe);
  const std::string copy = dir + "/measured-" + std::to_string(width) + ".html";
  write_file(copy, html);
  const std::string profile = dir + "/profile-measure-" + std::to_string(width);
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
  Measured m{run_program(dir, "/bin/sh", args, RunOptions{60, 0, ""})};
  const std::string dom = m.run.stdout_text;
  const auto at = dom.find("data-widths=\"");
  if (at != std::string::npos) {
    std::istringstream values(dom.substr(at + 13));
    values >> m.scroll_width >> m.inner_width;
  }
  m.run.stdout_text = read_file(dir + "/.chromium-log");
  return m;
}

// The two-chain run, and a founder-lineage run of 100 chromosomes whose co-lineage matrix
// shows 73 of them.
TEST(ReportBrowser, PageFitsTheWindowWithoutSidewaysScrollingAt800And1600Pixels) {
  if (!file_exists(kChromium)) {
    GTEST_SKIP() << "report width check skipped: " << kChromium << " is not installed (Debian package chromium)";
  }
  for (const std::string fixture : {"two_chains", "founders_wide"}) {
    const std::string dir = scratch_dir("report_widths_" + fixture);
    copy_files(std::string(HAPFINE_E2E_DIR) + "/report_fixtures/" + fixture, dir);
    const RunResult report = run_program(dir, HAPFINE_REPORT_BINARY, {"input.txt"});
    ASSERT_EQ(report.status, 0) << report.stdout_text;
    for (const int width : {800, 1600}) {
      const Measured m = measure_widths(dir, dir + "/input.txt.html", width);
      ASSERT_FALSE(m.run.timed_out) << "chromium did not finish within 60 s";
      EXPECT_EQ(m.run.status, 0) << m.run.stdout_text;
      ASSERT_EQ(m.inner_width, width) << "the window is not " << width << " pixels wide";
      EXPECT_LE(m.scroll_width, m.inner_width) << fixture << ": the page scrolls sideways at " << width << " pixels";
      // The probe itself logs nothing; anything else on the console is the page's.
      const std::vector<std::string> console = console_lines(m.run.stdout_text);
      EXPECT_TRUE(console.empty()) << fixture << ": the page wrote to the console, first: " << console.front();
    }
  }
}

}  // namespace
}  // namespace hapfine::e2e
