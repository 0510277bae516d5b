// "Read old file": a run's ".mat" copied to inmat.txt starts the next run, for both kinds of
// genealogy and every kind of data; an inmat.txt that does not fit the input is refused with
// the first mismatch named, and its line on standard error.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace hapfine::e2e {
namespace {


// std::getline drops each newline and yields no empty line after a final one, so back() of the
// result is the file's last written line; the round trip relies on that to get the ancestral
// haplotype. Empty text gives an empty vector, on which back() must not be called.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The times of the internal nodes of a stored genealogy, as the file writes them.
std::vector<std::string> internal_times(const std::string& mat) {
  std::vector<std::string> times;
  for (const std::string& line : lines_of(mat)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string v; fields >> v;) f.push_back(v);
    // A node line starts with its number, two children, its parent and its time, so f[4] is the
    // time, and a leaf has -1 as its first child: "3 6 5 2 27.167 2.20652 ..." gives 27.167, while
    // "5 -1 -1 3 0 ..." is skipped. The size check drops the closing ancestral haplotype as long
    // as it has at most four alleles.
    if (f.size() > 4 && f[1] != "-1") times.push_back(f[4]);
  }
  return times;
}

// One case of the round trip: base is a folder under kCases whose input.txt is changed by the
// edits in order, each acting on the result of the one before. The name becomes part of the test's
// name and of both scratch folders, so it must be unique and hold only letters, digits and
// underscores.
struct RoundTrip {
  std::string name;
  std::string base;
  std::vector<std::pair<std::string, std::string>> edits;
};

class StoredGenealogy : public testing::TestWithParam<RoundTrip> {};

// The second run starts from the first one's last genealogy: it reads it without complaint
// and starts chain 0 from its ancestral haplotype.
TEST_P(StoredGenealogy, ReadsBackTheMatFileOfARun) {
  const RoundTrip& c = GetParam();
  std::string input = read_file(kCases + c.base + "/input.txt");
  for (const auto& [from, to] : c.edits) input = replaced(input, from, to);
  const std::string first = scratch_dir("stored-first-" + c.name);
  write_file(first + "/input.txt", input);
  const RunResult made = run_hapfine(first, {"input.txt"});
  // Fatal, because everything below needs the .mat file that only a finished run is sure to leave.
  ASSERT_EQ(made.status, 0) << made.stdout_text;
  const std::string mat = read_file(first + "/input.txt.mat");

  const std::string second = scratch_dir("stored-second-" + c.name);
  // The second run differs from the first only in this flag: input already carries the case's
  // edits, so both runs have the same chromosomes and markers and the stored genealogy fits.
  write_file(second + "/input.txt", replaced(input, "Read old file\n0", "Read old file\n1"));
  write_file(second + "/inmat.txt", mat);
  const RunResult again = run_hapfine(second, {"input.txt"});
  EXPECT_EQ(again.status, 0) << again.stdout_text;
  EXPECT_EQ(again.stderr_text, "");
  const std::string log = read_file(second + "/input.txt.log");
  // The last line of the .mat file is the ancestral haplotype, compared as text with the line
  // under "Rootstate". The closing newline makes the whole line match: without it "1 1" would also
  // be found in "1 1 2".
  EXPECT_NE(log.find("Rootstate\n" + lines_of(mat).back() + "\n"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StoredGenealogy,
    testing::Values(RoundTrip{"ordinary_haplotypes", "example_haplotypes", {}},
                    RoundTrip{"ordinary_missing_data", "haplotypes_missing_flipall", {}},
                    RoundTrip{"ordinary_genotypes_model0", "genotypes_model0", {}},
                    RoundTrip{"ordinary_genotypes_model1", "genotypes_model1", {}},
                    // With a tree step of 0 the nodes stay 1e-5 generations apart, closer than
                    // the file's 6 digits tell.
                    RoundTrip{"star_tree_step_0", "star_fixed_frequencies", {{"alleles\n0.2 ", "alleles\n0 "}}}),
    [](const testing::TestParamInfo<RoundTrip>& p) { return p.param.name; });

// The star genealogy's file holds tied times: the round trip above reads them apart.
TEST(StoredGenealogyStar, FileHoldsTiedTimes) {
  const std::string dir = scratch_dir("stored-star-ties");
  write_file(dir + "/input.txt",
             replaced(read_file(kCases + "star_fixed_frequencies/input.txt"), "alleles\n0.2 ", "alleles\n0 "));
  ASSERT_EQ(run_hapfine(dir, {"input.txt"}).status, 0);
  const std::vector<std::string> times = internal_times(read_file(dir + "/input.txt.mat"));
  // Guards the next check: leaf lines share the time 0, so if they were counted as internal nodes
  // they would pass for a tie.
  EXPECT_EQ(times.size(), 3u);
  // A set keeps one copy of each text, so it is smaller only if two nodes were written alike;
  // 29.37361 and 29.37362, for example, both become 29.3736 at 6 digits.
  EXPECT_LT(std::set<std::string>(times.begin(), times.end()).size(), times.size());
}

// One way to make inmat.txt and input.txt disagree, by editing either of them. The reason is the
// part of the screen message between its fixed opening and the final full stop, which the test
// adds; the diagnostic is the whole line on standard error, with the file and line number in
// front.
struct Mismatch {
  std::string name;
  std::vector<std::pair<std::string, std::string>> genealogy_edits;
  std::vector<std::pair<std::string, std::string>> input_edits;
  std::string reason;
  std::string diagnostic;
};

// The read_old case: 4 haplotypes (3 of 1 1, one of 2 1), 2 markers, mutation age 100.
class StoredGenealogyMismatch : public testing::TestWithParam<Mismatch> {};

TEST_P(StoredGenealogyMismatch, IsRefusedWithItsLine) {
  const Mismatch& c = GetParam();
  const std::string dir = scratch_dir("stored-mismatch-" + c.name);
  copy_files(kCases + "read_old", dir);
  std::string genealogy = read_file(dir + "/inmat.txt");
  for (const auto& [from, to] : c.genealogy_edits) genealogy = replaced(genealogy, from, to);
  write_file(dir + "/inmat.txt", genealogy);
  std::string input = read_file(dir + "/input.txt");
  for (const auto& [from, to] : c.input_edits) input = replaced(input, from, to);
  write_file(dir + "/input.txt", input);
  const RunResult r = run_hapfine(dir, {"input.txt"});
  EXPECT_EQ(r.status, 1);
  // Compared whole, so the refusal must be all that the program prints on the screen.
  EXPECT_EQ(r.stdout_text, "The stored genealogy \"inmat.txt\" can't be used: " + c.reason + ".\n");
  EXPECT_EQ(r.stderr_text, c.diagnostic + "\n");
}

// Four chromosomes make 2 * 4 - 1 = 7 nodes, and node n stands on line n + 1, hence "inmat.txt:5"
// for node 4. The case with 3 markers edits each marker-dependent part of the input together, so
// that the input stays consistent and only the genealogy is at odds with it. In
// a_haplotype_too_many the edit makes four leaves of 1 1 where the input has three, and the last
// one, node 6, is named.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredGenealogyMismatch,
    testing::Values(
        Mismatch{"a_column_too_many",
                 {{"-0.024374 1 1 \n", "-0.024374 1 1 1 \n"}},
                 {},
                 "line 3 holds 10 values, but a node of this run has 9",
                 "inmat.txt:3: found 10 values, expected 9: the 7 columns of a node and its 2 alleles"},
        Mismatch{"a_node_line_missing",
                 {{"5 -1 -1 3 0 27.167 -0.103214 1 1 \n", ""}},
                 {},
                 "it holds 7 lines, not the 8 of this run's genealogy",
                 "inmat.txt:7: found 7 lines, expected 8: one for each of the 7 nodes of a genealogy of 4 "
                 "chromosomes, then the ancestral haplotype"},
        Mismatch{"another_number_of_markers",
                 {},
                 {{"chromosome\n2", "chromosome\n3"}, {"0 0.01\nRun", "0 0.01 0.02\nRun"}, {"root\n1 1", "root\n1 1 1"},
                  {"3 1 1\n1 2 1", "3 1 1 1\n1 2 1 1"}, {"10 1 1\n5 1 2\n5 2 1", "10 1 1 1\n5 1 2 1\n5 2 1 1"}},
                 "line 1 holds 9 values, but a node of this run has 10",
                 "inmat.txt:1: found 9 values, expected 10: the 7 columns of a node and its 3 alleles"},
        Mismatch{"not_a_number",
                 {{"29.3736 6.05656", "29.3736 6.O5656"}},
                 {},
                 "line 3 holds something that is not a number",
                 "inmat.txt:3: found \"6.O5656\", expected a number"},
        Mismatch{"a_leaf_with_other_alleles",
                 {{"-2.29941 2 1 \n", "-2.29941 2 2 \n"}},
                 {},
                 "node 4 carries 2 2, which no disease chromosome of the input has",
                 "inmat.txt:5: node 4 carries 2 2, which no disease chromosome of the input has"},
        Mismatch{"a_haplotype_too_many",
                 {{"-2.29941 2 1 \n", "-2.29941 1 1 \n"}},
                 {},
                 "node 6 carries 1 1, but every disease chromosome of the input that agrees with it is carried by "
                 "another leaf",
                 "inmat.txt:7: node 6 carries 1 1, but every disease chromosome of the input that agrees with it is "
                 "carried by another leaf"},
        Mismatch{"a_root_older_than_the_age",
                 {},
                 {{"Mutation age\n100", "Mutation age\n30"}},
                 "the root, node 0, is at time 35.4301, not below the starting mutation age 30 (\"Mutation age\")",
                 "inmat.txt:1: the root, node 0, is at time 35.4301, not below the starting mutation age 30 "
                 "(\"Mutation age\")"},
        Mismatch{"a_child_older_than_its_parent",
                 {{"3 6 5 2 27.167 2.20652", "3 6 5 2 30 0"}},
                 {},
                 "node 3 is not younger than its parent",
                 "inmat.txt:4: node 3 is not younger than its parent"}),
    [](const testing::TestParamInfo<Mismatch>& p) { return p.param.name; });

// Times that the 6 digits made equal are a rounding, not a fault: node 2 written at its
// parent's time reads back just below it.
TEST(StoredGenealogyTimes, ATieWithTheParentIsARounding) {
  const std::string dir = scratch_dir("stored-tie");
  copy_files(kCases + "read_old", dir);
  // Node 2's parent is the root at 35.4301, so the edit gives both the same time and a branch of
  // 0. Only a strictly greater time is refused, as in a_child_older_than_its_parent, where node 3
  // at 30 lies above its parent at 29.3736.
  write_file(dir + "/inmat.txt",
             replaced(read_file(dir + "/inmat.txt"), "2 4 3 0 29.3736 6.05656", "2 4 3 0 35.4301 0"));
  const RunResult r = run_hapfine(dir, {"input.txt"});
  EXPECT_EQ(r.status, 0) << r.stdout_text;
  EXPECT_EQ(r.stderr_text, "");
}

}  // namespace
}  // namespace hapfine::e2e
