// hapfine-report end to end on the hand-made runs under report_fixtures: the files it writes,
// what it prints, and its messages and statuses for missing, empty and malformed files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace hapfine::e2e {
namespace {

// What one run of the report program left behind, with its two output streams kept apart so that a
// test can demand an exact error text and an empty standard output at once. The default status of
// -1 matches neither 0, 1 nor 2, the statuses these tests expect, so a value-initialised result
// fails a status check.
struct ReportRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs hapfine-report in `dir`, keeping standard output and standard error apart.
ReportRun run_report(const std::string& dir, const std::vector<std::string>& args) {
  // The shell gets the binary as $0 and the arguments as "$@", so a file name or option reaches
  // the program unchanged, without a second round of quoting. With exec the program takes the
  // shell's place, and the status that comes back is its own.
  std::vector<std::string> sh_args = {"-c", "exec \"$0\" \"$@\" 2>.stderr", HAPFINE_REPORT_BINARY};
  sh_args.insert(sh_args.end(), args.begin(), args.end());
  const RunResult r = run_program(dir, "/bin/sh", sh_args, RunOptions{30, 0, ""});
  ReportRun result{r.status, r.stdout_text, read_file(dir + "/.stderr")};
  // The capture file lies in the directory under test and has to go before the function returns:
  // the command-line test lists that directory afterwards and expects it to be empty.
  std::filesystem::remove(dir + "/.stderr");
  return result;
}

// Gives a test its own copy of a stored run, so that it can delete, cut or rewrite result files
// without touching the fixture. The result is the directory; the run's files in it are named
// input.txt plus an extension.
std::string fixture_copy(const std::string& run, const std::string& scratch_name) {
  const std::string dir = scratch_dir(scratch_name);
  copy_files(std::string(HAPFINE_E2E_DIR) + "/report_fixtures/" + run, dir);
  return dir;
}

// Plain substring search, with no pattern characters. An empty `what` is found in any text, so a
// check with one proves nothing.
bool contains(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

TEST(ReportCli, WritesThePageAndPrintsTheSummaryOfAFinishedRun) {
  const std::string dir = fixture_copy("two_chains", "report_finished");
  const ReportRun r = run_report(dir, {"input.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Searching backwards from position 0 can match only at position 0, so this asks whether the
  // output starts with the line. The other comparisons of rfind(..., 0) with 0 work the same way.
  EXPECT_EQ(r.out.rfind("hapfine report of input.txt, written to input.txt.html\n", 0), 0u) << r.out;
  EXPECT_TRUE(contains(r.out, "The mutation most probably lies at 0.01506 Morgans, 1.506 cM")) << r.out;
  // The verdict must open the paragraph after the first blank line. If both texts were missing,
  // npos would be compared with npos + 2, which wraps round to 1, so the check fails then too.
  EXPECT_EQ(r.out.find("Verdict: not converged ("), r.out.find("\n\n") + 2) << r.out;
  EXPECT_TRUE(contains(r.out,
                       "psrf, the program's statistic of the mutation location (at iteration 249): 1.03965 "
                       "(below 1.1)\n"))
      << r.out;
  // The psrf of 1.03965 is below its limit of 1.1 while the verdict is "not converged". The good
  // psrf must not bring in a sentence that contradicts the verdict.
  EXPECT_FALSE(contains(r.out, "chains agree")) << r.out;
  const std::string html = read_file(dir + "/input.txt.html");
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_TRUE(contains(html, "</html>\n"));
  for (const char* id : {"answer", "location", "age", "traces", "haplotypes", "parameters"}) {
    EXPECT_TRUE(contains(html, "<section id=\"" + std::string(id) + "\" class=\"shown\">")) << id;
  }
}

// The input is named with a directory part and the program runs one level above it. The page must
// land beside the input, and the messages must repeat the path as it was given. The fixture's
// empty .hpf is merely noted, with status 0, whereas an empty .hap, .log or .tre makes the report
// fail.
TEST(ReportCli, FindsTheFilesBesideAnInputInAnotherDirectory) {
  const std::string dir = scratch_dir("report_elsewhere");
  std::filesystem::create_directories(dir + "/runs");
  copy_files(std::string(HAPFINE_E2E_DIR) + "/report_fixtures/one_chain", dir + "/runs");
  const ReportRun r = run_report(dir, {"runs/input.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(file_exists(dir + "/runs/input.txt.html"));
  EXPECT_TRUE(contains(r.out, "written to runs/input.txt.html"));
  EXPECT_TRUE(contains(r.out, "runs/input.txt.hpf is empty: the run did not store population haplotypes."));
}

// A haplotype file a user removed only leaves its section out; the report says why.
TEST(ReportCli, LeavesOutTheSectionsOfMissingHaplotypeFilesAndSaysWhy) {
  const std::string dir = fixture_copy("two_chains", "report_missing");
  std::filesystem::remove(dir + "/input.txt.hin");
  const ReportRun r = run_report(dir, {"input.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "Left out:\n"));
  EXPECT_TRUE(contains(r.out, "  input.txt.hin was not found.\n")) << r.out;
}

// A set of files that no run leaves complete is refused by the file at fault, with nothing
// written: a workflow must not take the report of a run that was killed, or whose files
// were emptied or cut, for a success.
struct IncompleteCase {
  // Serves as the suffix of the test's name, so it must be unique and made of letters, digits and
  // underscores. It also keeps the scratch directories of the cases apart.
  std::string name;
  std::string file;         // the extension of the file at fault
  // Besides "-", the word "cut" is special: it keeps the first half of the file. An empty text
  // leaves the file in place with 0 bytes, which the report words differently from a missing file.
  std::string text;         // its new text; "-" removes it
  std::string message;      // what standard error says after "hapfine-report: "
};

// Carries no state; it exists so that the test below runs once per case, under names such as
// ReportCli/ReportIncompleteRun.IsRefusedByTheFileAtFault/empty_log.
class ReportIncompleteRun : public testing::TestWithParam<IncompleteCase> {};

TEST_P(ReportIncompleteRun, IsRefusedByTheFileAtFault) {
  const IncompleteCase& c = GetParam();
  const std::string dir = fixture_copy("two_chains", "report_incomplete_" + c.name);
  const std::string path = dir + "/input.txt" + c.file;
  // The cut keeps half the bytes plus one, 51 of 100 for example. It has to fall inside a line,
  // since the expected message is about a last line without a line end; a fixture whose cut fell
  // just behind a line end would not fit this case.
  if (c.text == "-") std::filesystem::remove(path);
  else if (c.text == "cut") write_file(path, read_file(path).substr(0, read_file(path).size() / 2 + 1));
  else write_file(path, c.text);
  // The JSON summary is asked for as well, so that the two absence checks below cover both
  // outputs: a refusal must come before either file is written.
  const ReportRun r = run_report(dir, {"--json", "input.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "hapfine-report: " + c.message + "\n");
  EXPECT_FALSE(file_exists(dir + "/input.txt.html"));
  EXPECT_FALSE(file_exists(dir + "/input.txt.summary.json"));
}

// Iteration 249 in two of the messages is the run's last: 50 of burn-in plus 200 sampling
// iterations, counted from 0. The trace thus shows that the run got to its end, which is why those
// messages speak of summaries that were not written instead of a run still going on.
INSTANTIATE_TEST_SUITE_P(
    ReportCli, ReportIncompleteRun,
    testing::Values(
        IncompleteCase{"empty_log", ".log", "", "input.txt.log is empty: hapfine writes it when a run starts"},
        IncompleteCase{"missing_trace", ".dat", "-", "input.txt.dat was not found: hapfine writes it from a run's first iteration"},
        IncompleteCase{"missing_locations", ".sig", "-",
                       "input.txt.sig was not found: input.txt.dat ends at iteration 249, but the run did not write its "
                       "summaries (it was killed, or they were removed)"},
        IncompleteCase{"empty_ages", ".tre", "",
                       "input.txt.tre is empty: input.txt.dat ends at iteration 249, but the run did not write its "
                       "summaries (it was killed, or they were removed)"},
        IncompleteCase{"empty_final_haplotypes", ".hap", "", "input.txt.hap is empty: every run writes it at its end"},
        IncompleteCase{"cut_final_haplotypes", ".hap", "cut", "input.txt.hap is cut short: its last line has no line end"}),
    [](const testing::TestParamInfo<IncompleteCase>& p) { return p.param.name; });

// The files an interrupt left before the program wrote its summaries whole: a second signal
// ended it with its histograms, tallies and genealogy at 0 bytes.
TEST(ReportCli, RefusesTheEmptiedFilesOfARunThatASecondSignalEnded) {
  const std::string dir = fixture_copy("interrupted", "report_interrupted_emptied");
  // The fixture is used here as stored. Several of its files are empty, and the message must name
  // the .hap file.
  const ReportRun r = run_report(dir, {"input.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "hapfine-report: input.txt.hap is empty: every run writes it at its end\n");
  EXPECT_FALSE(file_exists(dir + "/input.txt.html"));
}

// An interrupt in the burn-in: the histograms are empty, as they hold no sample. The fixture's
// haplotype files were emptied by a second signal; without them the run is one interrupted.
std::string interrupted_in_burn_in(const std::string& scratch_name) {
  const std::string dir = fixture_copy("interrupted", scratch_name);
  // Removing the files changes the outcome: an empty .hap is refused as damage, while with these
  // four absent the report is made and returns 0. The tests of an interrupted run therefore start
  // from here and not from the bare fixture.
  for (const char* ext : {".hap", ".hpf", ".hin", ".mat"}) std::filesystem::remove(dir + "/input.txt" + ext);
  return dir;
}

TEST(ReportCli, ReportsAnInterruptedRun) {
  const std::string dir = interrupted_in_burn_in("report_interrupted");
  const ReportRun r = run_report(dir, {"input.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "The mutation location can't be estimated: no location histogram."));
  EXPECT_TRUE(file_exists(dir + "/input.txt.html"));
}

// Reads the summary back with Python's own JSON parser and prints the values asked for, one
// per line; empty when Python is not installed.
std::string json_values(const std::string& dir, const std::string& file, const std::string& expressions) {
  // The expressions become the elements of a Python list, so they are separated by commas and
  // refer to the parsed summary as d. The values are printed with json.dumps: expected texts need
  // true, false and null in JSON spelling and strings in double quotes.
  const std::string script =
      "import json,sys\nd=json.load(open(sys.argv[1]))\nfor v in [" + expressions + "]: print(json.dumps(v))\n";
  // Within the shell command $0 is the script and $1 the file, which Python then sees as
  // sys.argv[1]. The file name is relative to `dir`. A missing interpreter ends the shell with
  // status 77, and the result is then the empty string on which callers skip.
  const RunResult r = run_program(
      dir, "/bin/sh", {"-c", "command -v python3 >/dev/null || exit 77; exec python3 -c \"$0\" \"$1\"", script, file},
      RunOptions{30, 0, ""});
  return r.status == 0 ? r.stdout_text : "";
}

TEST(ReportCli, WritesTheJsonSummaryOnRequest) {
  const std::string dir = fixture_copy("two_chains", "report_json");
  // A first run without the option shows that the summary is not a by-product of every report. It
  // has to precede the run with --json, which leaves the file in the same directory.
  EXPECT_EQ(run_report(dir, {"input.txt"}).status, 0);
  EXPECT_FALSE(file_exists(dir + "/input.txt.summary.json"));  // only with --json

  const ReportRun r = run_report(dir, {"--json", "input.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // A draw is a trace line from the burn-in on. With a line at every 10th iteration and one at the
  // last, a chain has 50, 60, ... 240, which are 20, and 249, which makes 21. The two chains
  // pooled give the 42 draws checked in the JSON below.
  EXPECT_TRUE(contains(r.out, "Diagnostics of the draws (21 per chain, 2 chains): not_converged\n")) << r.out;
  const std::string json = read_file(dir + "/input.txt.summary.json");
  for (const char* key : {"\"location\"",  "\"age\"",          "\"chains\"",      "\"pooled\"",     "\"mode\"",
                          "\"median\"",    "\"mean\"",         "\"hpd95\"",       "\"hpd\"",        "\"50\"",
                          "\"80\"",        "\"90\"",           "\"95\"",          "\"99\"",         "\"rhat\"",
                          "\"rhat_tail\"", "\"ess_bulk\"",     "\"ess_tail\"",    "\"draws\"",      "\"log_posterior\"",
                          "\"psrf\"",      "\"verdict\"",      "\"interrupted\"", "\"iterations\"", "\"burnin\"",
                          "\"seed\"",      "\"sampler_mode\"", "\"version\""}) {
    EXPECT_TRUE(contains(json, std::string(key) + ": ")) << key;
  }
  const std::string values = json_values(
      dir, "input.txt.summary.json",
      "len(d['location']['chains']), d['location']['chains'][0]['mode'], d['location']['pooled']['draws'], "
      "d['age']['chains'][1]['hpd']['95'] == d['age']['chains'][1]['hpd95'], d['verdict'], d['interrupted'], "
      "d['iterations'], d['burnin'], d['chains'], d['seed'], d['mode'], d['psrf'], "
      "d['log_posterior']['rhat'] > 1, d['sampler_mode'], "
      "sum(a.startswith('Run again with hapfine --explore') for a in d['advice'])");
  // The skip comes last on purpose: the checks of the keys by plain text have run by now, so a
  // machine without Python still tests those.
  if (values.empty()) GTEST_SKIP() << "python3 is not installed: the JSON was checked by its text only";
  EXPECT_EQ(values,
            "2\n0.0112235\n42\ntrue\n\"not_converged\"\nfalse\n200\n50\n2\n-7\n\"default\"\n1.03965\ntrue\n"
            "\"default\"\n1\n");
}

TEST(ReportCli, JsonOfAnInterruptedRunSaysSoAndHoldsNoNaN) {
  const std::string dir = interrupted_in_burn_in("report_json_interrupted");
  // The option stands after the input file here and before it in other tests; both orders must
  // work.
  const ReportRun r = run_report(dir, {"input.txt", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string json = read_file(dir + "/input.txt.summary.json");
  // A run stopped in its burn-in has no samples, so its mode and verdict have no value. JSON has
  // no spelling for "not a number", and a printed nan would make the whole file unreadable to a
  // parser; the values must be null, as checked below.
  EXPECT_FALSE(contains(json, "nan")) << json;
  EXPECT_TRUE(contains(r.out, "The run stopped early")) << r.out;
  const std::string values =
      json_values(dir, "input.txt.summary.json", "d['interrupted'], d['location']['pooled']['mode'], d['verdict']");
  if (values.empty()) GTEST_SKIP() << "python3 is not installed";
  EXPECT_EQ(values, "true\nnull\nnull\n");
}

// One edit of a fixture file and the refusal it brings: the problem at `file` line `line`.
struct MalformedCase {
  std::string name;
  // Written without the dot, which edited_run adds; IncompleteCase above holds its extension with
  // the dot.
  std::string ext;  // of the file edited
  // The first occurrence in the file is the one replaced, so the text must be long enough to hit
  // the intended line first.
  std::string from;
  std::string to;
  // May differ from the file edited. Raising the number of bars in the log from 10 to 12, for
  // instance, makes the report complain about the .sig file, whose bars no longer match.
  std::string file;  // of the message
  int line;
  std::string what;
};

// Copies the fixture, applies the edit and runs the report on it.
ReportRun edited_run(const std::string& fixture, const std::string& ext, const std::string& from,
                     const std::string& to, std::string& dir) {
  // Handed back through the reference parameter, so that the caller can look for output files in
  // the directory after the run.
  dir = fixture_copy(fixture, "report_edited");
  const std::string path = dir + "/input.txt." + ext;
  std::string text = read_file(path);
  const auto at = text.find(from);
  // Without this guard an edit that no longer fits the fixture would leave the file intact, and
  // the failure would look like a fault of the report. The empty result carries status -1, so the
  // caller's checks fail as well.
  if (at == std::string::npos) {
    ADD_FAILURE() << "not in the fixture's ." << ext << ": " << from;
    return {};
  }
  write_file(path, text.replace(at, from.size(), to));
  return run_report(dir, {"input.txt", "--json"});
}

// Each case makes one edit that breaks one rule, and the whole message must match. The share rule
// by numbers: the bar's 42 of 200 samples are 0.21, so a share of 0.25, which would need 50
// samples, is refused. For the iteration mismatch only the start of the line changes, from 20 to
// 10, while the second chain's block still says 20.
TEST(ReportCli, NamesTheFileAndLineOfAMalformedFileAndFails) {
  // Lines of the two_chains fixture: .sig line 3 is chain 1's bar "0.0112235 0.21 42 1";
  // .dat line 2 is iteration 10, line 3 iteration 20; the log's interval is 0 to 0.03.
  const MalformedCase cases[] = {
      {"short bar line", "sig", "0.0125035 0.14 28 1 \n", "0.0125035 0.14 28\n", "input.txt.sig", 4,
       "expected 4 fields, found 3"},
      {"word in the trace", "dat", "10 0.0124297", "10 x0.0124297", "input.txt.dat", 2,
       "field 2 should be a number, found \"x0.0124297\""},
      {"bars against the log", "log", "Histogram bars\n10", "Histogram bars\n12", "input.txt.sig", 1,
       "chain 1 has 10 bars, but the run log says 12"},
      {"individual out of order", "hin", "3 18 1 2 2 1 1 2", "4 18 1 2 2 1 1 2", "input.txt.hin", 6,
       "expected individual 3 in the first field"},
      {"a count no run records", "sig", "0.0112235 0.21 42 1", "0.0112235 0.21 99999999999 1", "input.txt.sig", 3,
       "the bar count 99999999999 is more than the 200 sampling iterations of the run log"},
      {"one sample too many", "sig", "0.0112235 0.21 42 1", "0.0112235 0.21 43 1", "input.txt.sig", 1,
       "chain 1's bars hold 201 samples, more than the 200 sampling iterations of the run log"},
      {"share against count", "sig", "0.0112235 0.21 42 1", "0.0112235 0.25 42 1", "input.txt.sig", 3,
       "the bar share 0.25 is not its count 42 over the 200 samples of chain 1"},
      {"nan centre", "sig", "0.0112235 0.21 42 1", "nan 0.21 42 1", "input.txt.sig", 3,
       "the bar centre should be a finite number, found \"nan\""},
      {"infinite length", "tre", "95% = 208.114", "95% = 1e999", "input.txt.tre", 11,
       "the 95% length should be a finite number of at least 0, found \"1e999\""},
      {"nan location", "dat", "10 0.0124297", "10 nan", "input.txt.dat", 2,
       "field 2 (chain 1's mutation location) should be a finite number, found \"nan\""},
      {"overflowing location", "dat", "10 0.0124297", "10 1e999", "input.txt.dat", 2,
       "field 2 (chain 1's mutation location) should be a finite number, found \"1e999\""},
      {"location outside the interval", "dat", "10 0.0124297", "10 0.0524297", "input.txt.dat", 2,
       "chain 1's mutation location 0.0524297 lies outside the interval searched, 0 to 0.03 in the run log"},
      {"nan log-likelihood", "dat", "-40.6376", "nan", "input.txt.dat", 2,
       "field 5 (chain 1's log-likelihood) should be a number or -inf, found \"nan\""},
      {"a field missing", "dat", " 0.908818\n", "\n", "input.txt.dat", 2, "expected 21 fields, found 20 for 2 chains"},
      {"chains disagree on the iteration", "dat", "\n20 ", "\n10 ", "input.txt.dat", 3,
       "the chains' blocks show different iterations"},
  };
  for (const auto& c : cases) {
    std::string dir;
    const ReportRun r = edited_run("two_chains", c.ext, c.from, c.to, dir);
    const std::string where = c.file + " line " + std::to_string(c.line);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, "hapfine-report: " + where + ": " + c.what + "\n" + c.file + ":" + std::to_string(c.line) +
                         ": " + c.what + "\n")
        << c.name;
    // A refused file must leave no partial answer on standard output, where a script could mistake
    // it for a result.
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_FALSE(file_exists(dir + "/input.txt.html")) << c.name;
    EXPECT_FALSE(file_exists(dir + "/input.txt.summary.json")) << c.name;
  }
}

// Iterations edited in both chains' blocks of a line of the two_chains trace (file update 10,
// last iteration 249).
TEST(ReportCli, RefusesATraceLineAtAnIterationTheRunNeverWrites) {
  const MalformedCase cases[] = {
      {"between file updates", "dat", "20", "15", "input.txt.dat", 3,
       "iteration 15 is not one the run writes: it writes the multiples of 10 from 0 and its last iteration, 249"},
      {"repeated", "dat", "20", "10", "input.txt.dat", 3, "iteration 10 does not follow 10"},
      {"backwards", "dat", "20", "0", "input.txt.dat", 3, "iteration 0 does not follow 10"},
      {"past the last", "dat", "249", "250", "input.txt.dat", 26,
       "iteration 250 is past the run's last, 249 (burn-in + iterations - 1 in the run log)"},
  };
  for (const auto& c : cases) {
    // The line starting with the iteration, and the second chain's block in it.
    const std::string line_start = "\n" + c.from + " ";
    const std::string dir = fixture_copy("two_chains", "report_iterations");
    std::string dat = read_file(dir + "/input.txt.dat");
    // The leading line end ties the match to the start of a line, and the blank after the number
    // keeps 20 from matching a longer number. `at` is the position of that line end, so the line
    // itself begins at at + 1.
    const auto at = dat.find(line_start);
    ASSERT_NE(at, std::string::npos) << c.name;
    const auto end = dat.find('\n', at + 1);
    std::string line = dat.substr(at + 1, end - at - 1);
    line.replace(0, c.from.size(), c.to);
    // The blanks on both sides select a whole field. The first block was already changed and has
    // no blank in front, so what is found is the iteration that opens the second chain's block.
    const auto second = line.find(" " + c.from + " ");
    ASSERT_NE(second, std::string::npos) << c.name;
    line.replace(second + 1, c.from.size(), c.to);
    // The line was edited in a copy, so `at` and `end` still fit the unchanged text. That matters
    // where the new number is shorter than the old one, as with 20 turned into 0.
    write_file(dir + "/input.txt.dat", dat.replace(at + 1, end - at - 1, line));
    const ReportRun r = run_report(dir, {"input.txt"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, "hapfine-report: " + c.file + " line " + std::to_string(c.line) + ": " + c.what + "\n" + c.file +
                         ":" + std::to_string(c.line) + ": " + c.what + "\n")
        << c.name;
    EXPECT_FALSE(file_exists(dir + "/input.txt.html")) << c.name;
  }
}

// Lines missing from the middle of a trace: the answer is still given (it comes from the
// histograms), with the gap named in the text, the JSON and the page.
TEST(ReportCli, ReportsATraceWithAGapAndStillAnswers) {
  const std::string dir = fixture_copy("two_chains", "report_gap");
  std::string dat = read_file(dir + "/input.txt.dat");
  const auto from = dat.find("\n60 ");
  const auto to = dat.find("\n90 ");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  write_file(dir + "/input.txt.dat", dat.erase(from, to - from));  // iterations 60, 70 and 80
  const ReportRun r = run_report(dir, {"--json", "input.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string gap =
      "input.txt.dat has a gap: the lines of iterations 60 to 80 (3 lines, before line 7) that the run wrote are "
      "missing";
  EXPECT_TRUE(contains(r.out, "The mutation most probably lies at 0.01506 Morgans")) << r.out;
  EXPECT_TRUE(contains(r.out, gap)) << r.out;
  EXPECT_TRUE(contains(read_file(dir + "/input.txt.html"),
                       "input.txt.dat has a gap: the lines of iterations 60 to 80 (3 lines, before line 7) are missing"));
  const std::string json = read_file(dir + "/input.txt.summary.json");
  EXPECT_TRUE(contains(json, "\"trace_gaps\": [\n")) << json;
  const std::string values = json_values(dir, "input.txt.summary.json", "d['trace_gaps'], d['interrupted']");
  if (values.empty()) GTEST_SKIP() << "python3 is not installed";
  // A gap is not an interruption: the trace still ends at the run's last iteration, so the second
  // value must be false.
  EXPECT_EQ(values, "[{\"first_missing\": 60, \"last_missing\": 80, \"lines\": 3, \"before_line\": 7}]\nfalse\n");
}

TEST(ReportCli, FailsWhenNoResultFileExists) {
  const std::string dir = scratch_dir("report_nothing");
  const ReportRun r = run_report(dir, {"nothing.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "hapfine-report: no result files of nothing.txt found (looked for nothing.txt.log, .dat, .sig, "
            ".tre, .hpf, .hap and .hin)\n");
}

// The exit statuses form a contract for scripts: 0 for success, help and version, 1 for trouble
// with the result files, 2 for a wrong command line. Two input files without --combine belong to
// the last kind.
TEST(ReportCli, AnswersHelpAndVersionAndRefusesAWrongCommandLine) {
  const std::string dir = scratch_dir("report_cli");
  const ReportRun help = run_report(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: hapfine-report INPUTFILE\n", 0), 0u);
  EXPECT_TRUE(contains(help.out, "INPUTFILE.sig"));
  const ReportRun version = run_report(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("hapfine-report ", 0), 0u);
  EXPECT_EQ(version.out.back(), '\n');
  const ReportRun none = run_report(dir, {});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "hapfine-report: no input file given\nUsage: hapfine-report INPUTFILE (see --help)\n");
  EXPECT_EQ(run_report(dir, {"a", "b"}).status, 2);
  // None of the calls above may leave a file behind. This holds only because run_report deletes
  // its own capture of standard error.
  EXPECT_TRUE(list_dir(dir).empty());
}

// Splits text into lines of fields separated by `sep` (runs of blanks when sep is ' ').
std::vector<std::vector<std::string>> table_of(const std::string& text, char sep) {
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line end still becomes a row.
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> fields;
    std::string field;
    // The loop runs one step past the last character, and that step acts as a separator, so the
    // final field is stored without extra code after the loop.
    for (std::size_t i = start; i <= end; ++i) {
      const bool at_end = i == end || text[i] == sep;
      if (!at_end) {
        field += text[i];
      } else if (!field.empty() || sep != ' ') {
        fields.push_back(field);
        field.clear();
      }
    }
    rows.push_back(fields);
    // Steps over the line end, so a text that ends with one yields no extra empty row.
    start = end + 1;
  }
  return rows;
}

// The table is compared as strings, not numbers: a value rounded or printed in another format than
// in the .dat file fails the test even when it is numerically equal.
TEST(ReportCli, TraceTableHoldsTheDatValuesAfterBurnInAsWritten) {
  const std::string dir = fixture_copy("two_chains", "report_trace");
  const ReportRun r = run_report(dir, {"--trace", "input.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(file_exists(dir + "/input.txt.html"));
  const auto tsv = table_of(read_file(dir + "/input.txt.trace.tsv"), '\t');
  const auto dat = table_of(read_file(dir + "/input.txt.dat"), ' ');
  ASSERT_FALSE(tsv.empty());
  EXPECT_EQ(tsv[0], (std::vector<std::string>{"chain", "iteration", "location", "age", "log_posterior",
                                              "log_likelihood"}));
  // The fixture stores the acceptance proportions: 10 fields per chain, then the psrf.
  const int burn_in = 50;
  std::vector<std::vector<std::string>> expected;
  for (int chain = 0; chain < 2; ++chain) {
    for (const auto& line : dat) {
      // Two chains of 10 fields and one closing psrf make 21. The pointer arithmetic below relies
      // on this width, so the test stops here if it differs.
      ASSERT_EQ(line.size(), 21u);
      if (std::stoll(line[0]) < burn_in) continue;
      // Points at the chain's own block: fields 0 to 9 for the first chain and 10 to 19 for the
      // second. Field 20, the psrf, belongs to no chain and does not enter the table.
      const std::string* f = line.data() + chain * 10;
      // The indices 3 and 2 are swapped deliberately. The .dat file has the log posterior before
      // the age, while the table puts the age right after the location.
      expected.push_back({std::to_string(chain + 1), f[0], f[1], f[3], f[2], f[4]});
    }
  }
  EXPECT_EQ(expected.size(), 2u * 21u);  // iterations 50 to 250, every 10th
  // The table's header was checked above and is left out here. The order counts too: all rows of
  // chain 1 come before those of chain 2.
  EXPECT_EQ(std::vector<std::vector<std::string>>(tsv.begin() + 1, tsv.end()), expected);
}

TEST(ReportCli, TraceTableOfCombinedRunsNumbersTheChainsOnAndFailsWithoutATrace) {
  const std::string dir = scratch_dir("report_trace_combined");
  for (const char* run : {"a", "b"}) {
    std::filesystem::create_directories(dir + "/" + run);
    copy_files(std::string(HAPFINE_E2E_DIR) + "/report_fixtures/one_chain", dir + "/" + run);
  }
  // The second run as if made with another seed.
  std::string log = read_file(dir + "/b/input.txt.log");
  const auto seed = log.find("Fixed random seed?\n-7\n");
  ASSERT_NE(seed, std::string::npos);
  // The 21 characters replaced are the 18 of the question, its line end and "-7". The search text
  // has one more line end, which makes sure the seed is the whole value; that one is not replaced
  // and stays in the log.
  write_file(dir + "/b/input.txt.log", log.replace(seed, 21, "Fixed random seed?\n-8"));
  // The word after --combine is the base name of the combined output, hence all.trace.tsv in the
  // directory of the call and not in either run's own.
  const ReportRun combined = run_report(dir, {"--combine", "all", "a/input.txt", "b/input.txt", "--trace"});
  ASSERT_EQ(combined.status, 0) << combined.err;
  ASSERT_EQ(run_report(dir + "/a", {"--trace", "input.txt"}).status, 0);
  const auto one = table_of(read_file(dir + "/a/input.txt.trace.tsv"), '\t');
  const auto both = table_of(read_file(dir + "/all.trace.tsv"), '\t');
  ASSERT_GT(one.size(), 1u);
  // The header appears once, so two tables of n lines give 2n - 1. With n = 22 that would be 43:
  // the header, 21 rows of the first run and 21 of the second.
  ASSERT_EQ(both.size(), 2 * one.size() - 1);
  EXPECT_EQ(both[0], one[0]);
  for (std::size_t i = 1; i < one.size(); ++i) {
    EXPECT_EQ(both[i], one[i]);
    auto renumbered = one[i];
    renumbered[0] = "2";
    // Row i of the second run comes after all rows of the first, n - 1 places further on. Both
    // runs share the same trace, so apart from the chain number, which goes on to 2, the rows must
    // be identical.
    EXPECT_EQ(both[i + one.size() - 1], renumbered);
  }
  std::filesystem::remove(dir + "/a/input.txt.dat");
  // The table from the earlier successful call has to go as well; otherwise the last check would
  // find that old file and could not tell whether the failed call wrote one.
  std::filesystem::remove(dir + "/a/input.txt.trace.tsv");
  const ReportRun missing = run_report(dir + "/a", {"--trace", "input.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "hapfine-report: input.txt.dat was not found: hapfine writes it from a run's first iteration\n");
  EXPECT_FALSE(file_exists(dir + "/a/input.txt.trace.tsv"));
}

// A marker table for the map of two_chains (0 0.005 0.01 0.02 0.03 Morgans): 1 cM per 100 kb
// from 117 Mb on, so that m Morgans lie at 117,000,000 + 10,000,000 m bp; markers rs1 to rs5.
std::string two_chains_marker_table(const std::string& chrom = "chr7") {
  std::string table = "marker\tid\tchrom\tpos_bp\tmap_morgans\talleles\n";
  const char* const rows[] = {"0\t117000000", "0.005\t117050000", "0.01\t117100000", "0.02\t117200000",
                              "0.03\t117300000"};
  // The parameter sets the chromosome of the fifth marker alone. With the default all markers lie
  // on chr7; with "chr8" the map spans two chromosomes, which the report refuses.
  for (int i = 0; i < 5; ++i) {
    const std::string row = rows[i];
    const std::string map = row.substr(0, row.find('\t'));
    const std::string bp = row.substr(row.find('\t') + 1);
    // The position comes before the map distance in the table, the reverse of the order in `rows`.
    // Marker 4, for example, becomes 4, rs4, chr7, 117200000, 0.02 and the alleles, with tabs
    // between.
    table += std::to_string(i + 1) + "\trs" + std::to_string(i + 1) + "\t" + (i == 4 ? chrom : "chr7") + "\t" + bp +
             "\t" + map + "\tA=1,G=2\n";
  }
  return table;
}

TEST(ReportCli, ShowsBasePairsBesideMorgansWithTheMarkerTableOfThePreparedInput) {
  const std::string dir = fixture_copy("two_chains", "report_marker_table");
  EXPECT_EQ(run_report(dir, {"input.txt"}).status, 0);
  EXPECT_FALSE(contains(read_file(dir + "/input.txt.html"), " bp</text>"));

  const std::string table = two_chains_marker_table();
  // No option names the table: the report picks it up by its name, the input file's plus
  // .markers.tsv. The call before this line therefore serves as the comparison without one.
  write_file(dir + "/input.txt.markers.tsv", table);
  const ReportRun r = run_report(dir, {"input.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string html = read_file(dir + "/input.txt.html");
  EXPECT_TRUE(contains(html, "base pairs (interpolated between the markers of input.txt.markers.tsv)"));
  EXPECT_TRUE(contains(html, "<title>marker 3 at 0.01 M (1 cM, 117,100,000 bp)</title>")) << html;
  EXPECT_TRUE(contains(html, " bp</text>"));

  // A table of other markers is not used, and the page says why.
  write_file(dir + "/input.txt.markers.tsv", table.substr(0, table.rfind("5\trs5")));
  // The table lost its fifth row just above. That costs the page its base pairs but not the report
  // its success, so the status stays 0.
  EXPECT_EQ(run_report(dir, {"input.txt"}).status, 0);
  const std::string without = read_file(dir + "/input.txt.html");
  EXPECT_FALSE(contains(without, " bp</text>"));
  EXPECT_TRUE(contains(without, "input.txt.markers.tsv lists 4 markers, the run 5: base-pair positions are not shown."));
}

// The summary, the JSON and the page of one run without a marker table, with one, and with
// ones it refuses. Pooled mode 0.01506330222 M, region 0.00930364222 to 0.01954303778 M.
TEST(ReportCli, GivesGenomePositionsInTheSummaryTheJsonAndThePageWithTheMarkerTable) {
  const std::string dir = fixture_copy("two_chains", "report_genome");
  // The output and the JSON of this run are kept as the baseline: at the end of the test a refused
  // table must reproduce both, with nothing but the note added.
  const ReportRun plain = run_report(dir, {"--json", "input.txt"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string plain_json = read_file(dir + "/input.txt.summary.json");
  EXPECT_FALSE(contains(plain.out + plain_json, "genome"));

  write_file(dir + "/input.txt.markers.tsv", two_chains_marker_table());
  const ReportRun r = run_report(dir, {"--json", "input.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The mode traced through the map: 0.01506330222 lies between marker 3 (0.01, 117,100,000 bp)
  // and marker 4 (0.02, 117,200,000 bp), 0.506330222 of the way, which is 50,633 bp and gives
  // 117,150,633. The region's ends follow likewise: 0.00930364222 gives 117,093,036 and
  // 0.01954303778 gives 117,195,430.
  for (const char* expected : {
           "Genome positions (chr7) are interpolated linearly in the map between the neighbouring markers of "
           "input.txt.markers.tsv; beyond the end markers only the distance from the end marker is given.\n",
           "The mutation most probably lies at 0.01506 Morgans (chr7:117,150,633), 1.506 cM (posterior mode, pooled "
           "over 2 chains), between marker 3 (rs3, 0.01) and marker 4 (rs4, 0.02). Its 95% highest-density region "
           "is [0.009304, 0.01954] (chr7:117,093,036-117,195,430); median 0.01399 (chr7:117,139,933), mean 0.01403 "
           "(chr7:117,140,323).\n",
           "\n    on the genome: mode chr7:117,150,633, median chr7:117,139,933, mean chr7:117,140,323; 95% region "
           "chr7:117,093,036-117,195,430\n",
       }) {
    EXPECT_TRUE(contains(r.out, expected)) << "missing: " << expected << "\nin:\n" << r.out;
  }
  const std::string json = read_file(dir + "/input.txt.summary.json");
  // The JSON holds positions as bare integers, without the thousands separators of the text and
  // the page, so that a program can read them as numbers.
  EXPECT_TRUE(contains(json, "\"mode_genome\": {\"chrom\": \"chr7\", \"pos_bp\": 117150633, "));
  EXPECT_TRUE(contains(json, "{\"chrom\": \"chr7\", \"start_bp\": 117093036, \"end_bp\": 117195430, "));
  EXPECT_TRUE(contains(json, "\"marker_table\": {\n    \"path\": \"input.txt.markers.tsv\",\n    \"used\": true,"));
  const std::string html = read_file(dir + "/input.txt.html");
  EXPECT_TRUE(contains(html, "<p>The mutation most probably lies at 0.01506 Morgans (chr7:117,150,633), 1.506 cM"));
  EXPECT_TRUE(contains(html, "<td>chr7:117,150,633</td><td>chr7:117,093,036-117,195,430</td></tr>"));

  // A table the report refuses changes nothing but the note that says why (and names it in the JSON).
  const std::string refused_tables[] = {two_chains_marker_table("chr8"),
                                        two_chains_marker_table().substr(0, two_chains_marker_table().rfind("5\trs5"))};
  for (const std::string& table : refused_tables) {
    write_file(dir + "/input.txt.markers.tsv", table);
    const ReportRun refused = run_report(dir, {"--json", "input.txt"});
    ASSERT_EQ(refused.status, 0) << refused.err;
    const std::string note =
        contains(table, "chr8")
            ? "input.txt.markers.tsv places marker 1 on chromosome chr7 and marker 5 on chr8: "
              "base-pair positions are not shown, as a map that spans two chromosomes has none "
              "between them."
            : "input.txt.markers.tsv lists 4 markers, the run 5: base-pair positions are not shown.";
    // The complete run omits no section by itself, so the heading "Left out:" must come in with
    // the note.
    EXPECT_EQ(refused.out, plain.out + "Left out:\n  " + note + "\n");
    // Finds the end of the last key in the baseline, just before the closing brace. The expected
    // file is the baseline up to there, a comma and the marker_table object, so any other change
    // to the JSON shows up.
    const std::size_t last_key = plain_json.rfind("\n}");
    EXPECT_EQ(read_file(dir + "/input.txt.summary.json"),
              plain_json.substr(0, last_key) +
                  ",\n  \"marker_table\": {\n    \"path\": \"input.txt.markers.tsv\",\n    "
                  "\"used\": false,\n    \"chrom\": null,\n    \"note\": \"" +
                  note + "\"\n  }\n}\n");
  }
}

// The real CF table (examples/cf: chromosome not named, positions taking 1 cM as 1 Mb) beside a
// short run of its input: every location in the summary has its base pair, between the base
// pairs of the markers the summary names around it.
TEST(ReportCli, GivesGenomePositionsForAShortRunOfTheCfExample) {
  const std::string dir = scratch_dir("report_genome_cf");
  const std::string example = std::string(HAPFINE_EXAMPLES_DIR) + "/cf/";
  std::filesystem::copy_file(example + "cf.txt.markers.tsv", dir + "/cf.txt.markers.tsv");
  // Its four chains, 100 burn-in and 400 sampling iterations (under a second).
  std::string input = read_file(example + "cf.txt");
  for (const auto& [label, value] :
       {std::pair{"Burn-in iteration (--burnin)", "100"}, std::pair{"Iterations (--iterations)", "400"}}) {
    // A label fills a whole line of the input file and its value stands on the next. The line ends
    // on both sides keep the search from matching part of a longer line.
    const std::size_t at = input.find(std::string("\n") + label + "\n");
    ASSERT_NE(at, std::string::npos) << label;
    // The 2 covers the line ends before and after the label, so `start` is the first character of
    // the value; the replacement stops before the value's own line end.
    const std::size_t start = at + std::string(label).size() + 2;
    input.replace(start, input.find('\n', start) - start, value);
  }
  write_file(dir + "/cf.txt", input);
  const RunResult run = run_hapfine(dir, {"cf.txt"});
  ASSERT_EQ(run.status, 0) << run.stdout_text;
  const ReportRun r = run_report(dir, {"--json", "cf.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out,
                       "Genome positions are interpolated linearly in the map between the neighbouring "
                       "markers of cf.txt.markers.tsv;"))
      << r.out;
  // "The mutation most probably lies at M Morgans (B bp), ..., between marker I (ID, M) and marker J (ID, M)."
  const std::string answer = r.out.substr(r.out.find("The mutation most probably lies at "));
  // The 10 is the length of " Morgans (". As this table names no chromosome, the bracket holds a
  // number followed by "bp" and not the chr7:... form of the test above.
  const std::size_t open = answer.find(" Morgans (") + 10;
  const std::string bp_text = answer.substr(open, answer.find(" bp)", open) - open);
  std::string digits;
  for (const char c : bp_text) {
    if (c != ',') digits += c;
  }
  ASSERT_FALSE(digits.empty()) << answer;
  const long long mode_bp = std::stoll(digits);
  const std::string table = read_file(dir + "/cf.txt.markers.tsv");
  // Reads a marker's position from its row: the search anchors the marker number at the start of a
  // line, and three steps past a tab lead to the fourth column. The header line ensures that
  // marker 1 also has a line end in front of it.
  const auto marker_bp = [&](int marker) {
    const std::size_t row = table.find("\n" + std::to_string(marker) + "\t");
    std::size_t field = row + 1;
    for (int i = 0; i < 3; ++i) field = table.find('\t', field) + 1;
    return std::stoll(table.substr(field, table.find('\t', field) - field));
  };
  const std::size_t between = answer.find("between marker ");
  ASSERT_NE(between, std::string::npos) << answer;
  // The offsets 15 here and 12 below are the lengths of "between marker " and " and marker "; stoi
  // then stops at the blank after the number.
  const int left = std::stoi(answer.substr(between + 15));
  const int right = std::stoi(answer.substr(answer.find(" and marker ", between) + 12));
  // The sampled result is not fixed in this test, so it checks a relation in place of digits: the
  // position must lie between those of the two markers named. Equality is allowed, as a mode may
  // fall on a marker.
  EXPECT_LE(marker_bp(left), mode_bp) << answer;
  EXPECT_LE(mode_bp, marker_bp(right)) << answer;
  // The markers by their names from the table (probe/enzyme for this data set).
  EXPECT_TRUE(contains(answer, "between marker " + std::to_string(left) + " (")) << answer;
  // The search is confined to the first line of the answer, so that a slash further down in the
  // report can't satisfy it.
  EXPECT_TRUE(contains(answer.substr(0, answer.find('\n')), "/")) << answer;
  const std::string json = read_file(dir + "/cf.txt.summary.json");
  // Ties the JSON to the text: the position must be the very number read from the summary
  // sentence, with a null chromosome because the table gives no name.
  EXPECT_TRUE(contains(json, "\"mode_genome\": {\"chrom\": null, \"pos_bp\": " + std::to_string(mode_bp) + ", "))
      << json;
  EXPECT_TRUE(contains(json, "\"used\": true,\n    \"chrom\": null,"));
}

}  // namespace
}  // namespace hapfine::e2e
