// `hapfine --explore --founders [--founder-lineages E]`: the command lines refused and their
// messages; the three founder tables (one row per disease chromosome for haplotypes, per
// individual under genetic model 0, two per individual under genetic model 1), the sample
// file's number of further lineages per chain, which the lineages table tallies, and the
// log's lines; the same bytes for every number of threads; the tables of a run stopped in
// the burn-in; and no table without --founders.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace hapfine::e2e {
namespace {

const char* const kExtensions[] = {".dat", ".log",          ".sig",           ".hap",       ".hin", ".hpf",
                                   ".mat", ".tre",          ".founders.tsv", ".lineages.tsv", ".pairs.tsv"};
const char* const kTables[] = {".founders.tsv", ".lineages.tsv", ".pairs.tsv"};

const char* const kFoundersHeader = "individual\tchromosome\tmain_founder\tsamples\tprobability";
const char* const kLineagesHeader = "lineages\tsingles\tclades\tsamples";
const char* const kPairsHeader = "unit_a\tunit_b\ttogether\tsamples";

// An input: a golden case's, or a fixture of this test.
struct Input {
  std::string name;
  std::string path;
  int individuals;  // the units of the founders table
  int rows_each;    // its rows per individual
  int leaves;       // n
  int chains;
  int burnin;
  int props;  // acceptance proportions on each chain's part of a sample line
};

// Eight chromosomes, seven of them alike at five markers whose alleles are rare in the
// controls, the fourth with the controls' common haplotype: it is the one that a further
// lineage (a sporadic chromosome) explains.
const Input kSporadic{"sporadic", "fixtures/founders_sporadic.txt", 8, 1, 8, 2, 500, 5};
const Input kModel0{"genotypes_model0", "cases/genotypes_model0/input.txt", 4, 1, 4, 2, 10, 5};
const Input kModel1{"genotypes_model1", "cases/genotypes_model1/input.txt", 4, 2, 8, 2, 10, 5};

struct Outputs {
  RunResult result;
  std::map<std::string, std::string> files;  // by extension; "" for a file that is missing
  std::vector<std::string> names;            // the directory's files
};

Outputs run_input(const Input& input, const std::string& label, std::vector<std::string> args) {
  const std::string dir = scratch_dir("founders-" + input.name + "-" + label);
  write_file(dir + "/input.txt", read_file(std::string(HAPFINE_E2E_DIR) + "/" + input.path));
  args.push_back("input.txt");
  Outputs out;
  out.result = run_hapfine(dir, args);
  for (const char* ext : kExtensions) out.files[ext] = read_file(dir + "/input.txt" + ext);
  out.names = list_dir(dir);
  return out;
}

bool has_file(const Outputs& out, const std::string& name) {
  return std::find(out.names.begin(), out.names.end(), name) != out.names.end();
}

std::vector<std::vector<std::string>> tsv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    rows.push_back(fields);
  }
  return rows;
}

std::vector<std::vector<std::string>> rows_after_header(const std::string& text, const std::string& header) {
  EXPECT_EQ(text.substr(0, header.size() + 1), header + "\n");
  std::vector<std::vector<std::string>> rows = tsv_rows(text);
  if (!rows.empty()) rows.erase(rows.begin());
  return rows;
}

std::string general(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

// A whole number of at least 0, as a table or the sample file writes it.
bool is_count(const std::string& field) {
  return !field.empty() && field.find_first_not_of("0123456789") == std::string::npos;
}

// The number of further lineages of each chain on each line of the sample file from the
// burn-in's end on: its field after a chain's iteration, location, log posterior, age,
// log-likelihood and acceptance proportions.
std::vector<int> sampled_lineages(const std::string& dat, const Input& input) {
  std::vector<int> lineages;
  std::istringstream lines(dat);
  const int width = 5 + input.props + 1;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    EXPECT_EQ(fields.size(), static_cast<std::size_t>(width * input.chains + (input.chains > 1 ? 1 : 0))) << line;
    if (fields.size() < static_cast<std::size_t>(width * input.chains)) continue;
    if (std::stoi(fields[0]) < input.burnin) continue;
    for (int c = 0; c < input.chains; ++c) {
      const std::string& field = fields[static_cast<std::size_t>(width * c + width - 1)];
      EXPECT_TRUE(is_count(field)) << field;
      if (!is_count(field)) continue;
      lineages.push_back(std::stoi(field));
      EXPECT_LE(lineages.back(), input.leaves);
    }
  }
  return lineages;
}

// What every founder-lineage run writes, checked against itself: the tables' headers and
// units, every sample of the sampling phase (the sample file's lines from the burn-in's end
// on, of every chain) counted once in each table, the sample file's numbers of further
// lineages tallied in the lineages table, and the log's lines. Returns the founders table's
// probabilities.
std::vector<double> expect_founder_outputs(const Input& input, const Outputs& out, const std::string& expected) {
  const std::vector<int> sampled = sampled_lineages(out.files.at(".dat"), input);
  const std::string samples = std::to_string(sampled.size());
  EXPECT_FALSE(sampled.empty());

  std::vector<double> probabilities;
  const auto founders = rows_after_header(out.files.at(".founders.tsv"), kFoundersHeader);
  EXPECT_EQ(founders.size(), static_cast<std::size_t>(input.individuals * input.rows_each));
  for (std::size_t r = 0; r < founders.size(); ++r) {
    const auto& row = founders[r];
    if (row.size() != 5) {
      ADD_FAILURE() << "row " << r << " of the founders table";
      continue;
    }
    EXPECT_EQ(row[0], std::to_string(r / input.rows_each + 1)) << "individuals in input order";
    EXPECT_EQ(row[1], std::to_string(r % input.rows_each + 1));
    EXPECT_EQ(row[3], samples);
    const long main = std::stol(row[2]);
    EXPECT_TRUE(main >= 0 && main <= static_cast<long>(sampled.size())) << row[2];
    EXPECT_EQ(row[4], general(static_cast<double>(main) / static_cast<double>(sampled.size())));
    probabilities.push_back(std::strtod(row[4].c_str(), nullptr));
    // Under genetic model 1 "both chromosomes from the main founder" is never more likely than
    // "at least one".
    if (input.rows_each == 2 && r % 2 == 1) {
      EXPECT_LE(main, std::stol(founders[r - 1][2]));
    }
  }

  // The lineages table is the histogram of the sample file's field, split into singles and
  // clades, in order of the lineages, then the singles.
  std::map<int, long> by_lineages;
  for (int l : sampled) ++by_lineages[l];
  std::map<int, long> tabled;
  std::pair<int, int> previous{-1, -1};
  for (const auto& row : rows_after_header(out.files.at(".lineages.tsv"), kLineagesHeader)) {
    if (row.size() != 4) {
      ADD_FAILURE() << "a row of the lineages table";
      continue;
    }
    const int lineages = std::stoi(row[0]);
    const int singles = std::stoi(row[1]);
    EXPECT_EQ(lineages, singles + std::stoi(row[2]));
    EXPECT_GT(std::pair(lineages, singles), previous);
    previous = {lineages, singles};
    tabled[lineages] += std::stol(row[3]);
  }
  EXPECT_EQ(tabled, by_lineages);

  std::pair<int, int> previous_pair{0, 0};
  for (const auto& row : rows_after_header(out.files.at(".pairs.tsv"), kPairsHeader)) {
    if (row.size() != 4) {
      ADD_FAILURE() << "a row of the pairs table";
      continue;
    }
    const int a = std::stoi(row[0]);
    const int b = std::stoi(row[1]);
    EXPECT_TRUE(a >= 1 && a < b && b <= input.individuals) << a << " " << b;
    EXPECT_GT(std::pair(a, b), previous_pair);
    previous_pair = {a, b};
    EXPECT_TRUE(std::stol(row[2]) >= 1 && std::stol(row[2]) <= static_cast<long>(sampled.size()));
    EXPECT_EQ(row[3], samples);
  }

  // The log: the prior's E with the sampler's mode, the flips' shares after the regrafts'.
  const std::string& log = out.files.at(".log");
  EXPECT_NE(log.find("Sampler mode\nexplore\nFounder lineages (expected a priori): " + expected +
                     "\nAdapted steps for tree, age and recdist\n"),
            std::string::npos)
      << log;
  const std::string caption = "Founder lineage flips accepted (per chain)\n";
  const std::size_t at = log.find(caption);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) {
    const std::size_t regrafts = log.rfind("Regraft moves accepted (per chain)\n", at);
    EXPECT_NE(regrafts, std::string::npos);
    EXPECT_EQ(std::count(log.begin() + static_cast<long>(regrafts), log.begin() + static_cast<long>(at), '\n'), 2)
        << "right after the regrafts' line";
    std::istringstream rest(log.substr(at + caption.size()));
    std::string shares;
    std::getline(rest, shares);
    std::istringstream fields(shares);
    int chains = 0;
    for (double share = 0; fields >> share; ++chains) EXPECT_TRUE(share >= 0 && share <= 1) << shares;
    EXPECT_EQ(chains, input.chains) << shares;
    std::string next;
    std::getline(rest, next);
    EXPECT_EQ(next, "Allele error rates of the companions (per chain)");
  }
  return probabilities;
}

struct Refusal {
  std::vector<std::string> args;
  std::string message;
};

// Every refusal is status 2 with its message on standard output and nothing on standard
// error. Those of the command line alone come before any file is written; the bound on E
// needs the input's n, so that one comes once the input is read.
TEST(FoundersOption, RefusesWhatItCannotUse) {
  const std::string range = "--founder-lineages should be a number from 0 to below 2n - 2 (n the genealogy's "
                            "chromosomes), not ";
  const std::vector<Refusal> command_lines = {
      {{"--founders"}, "--founders needs --explore"},
      {{"--founders", "--founder-lineages", "1"}, "--founders needs --explore"},
      {{"--explore", "--founder-lineages", "1"}, "--founder-lineages needs --founders"},
      {{"--explore", "--founders", "--founder-lineages", "x"}, range + "x"},
      {{"--explore", "--founders", "--founder-lineages", "-1"}, range + "-1"},
      {{"--explore", "--founders", "--founder-lineages=-0.5"}, range + "-0.5"},
      {{"--explore", "--founders", "--founder-lineages", "nan"}, range + "nan"},
      {{"--explore", "--founders", "--founder-lineages", "inf"}, range + "inf"},
      {{"--explore", "--founders", "--founder-lineages", "1e400"}, range + "1e400"},
      {{"--explore", "--founders", "--founder-lineages", "2x"}, range + "2x"},
  };
  const std::string input = read_file(std::string(HAPFINE_E2E_DIR) + "/cases/example_haplotypes/input.txt");
  for (const Refusal& refusal : command_lines) {
    const std::string dir = scratch_dir("founders-refused");
    write_file(dir + "/input.txt", input);
    std::vector<std::string> args = refusal.args;
    args.push_back("input.txt");
    const RunResult r = run_hapfine(dir, args);
    EXPECT_EQ(r.status, 2) << refusal.message;
    EXPECT_EQ(r.stdout_text, "hapfine: " + refusal.message + " (see hapfine --help)\n");
    EXPECT_EQ(r.stderr_text, "");
    EXPECT_EQ(list_dir(dir), std::vector<std::string>{"input.txt"}) << refusal.message;
  }
  // Its value missing at the end of the command line.
  const std::string dir = scratch_dir("founders-refused-last");
  write_file(dir + "/input.txt", input);
  const RunResult last = run_hapfine(dir, {"--explore", "--founders", "input.txt", "--founder-lineages"});
  EXPECT_EQ(last.status, 2);
  EXPECT_EQ(last.stdout_text, "hapfine: --founder-lineages needs a value (see hapfine --help)\n");
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"input.txt"});

  // Four chromosomes: 2n - 2 = 6 nodes may start a further lineage, so E must stay below 6.
  for (const char* value : {"6", "6.0", "1000"}) {
    const RunResult r = run_hapfine(dir, {"--explore", "--founders", "--founder-lineages", value, "input.txt"});
    EXPECT_EQ(r.status, 2) << value;
    EXPECT_EQ(r.stdout_text, std::string("hapfine: --founder-lineages should be a number from 0 to below 6 (2n - 2 "
                                         "for the input's n = 4 chromosomes), not ") +
                                 (value == std::string("6.0") ? "6" : value) + " (see hapfine --help)\n");
    EXPECT_EQ(r.stderr_text, "");
    EXPECT_FALSE(file_exists(dir + "/input.txt.founders.tsv"));
  }
  const RunResult below = run_hapfine(dir, {"--explore", "--founders", "--founder-lineages=5.99", "input.txt"});
  EXPECT_EQ(below.status, 0) << below.stdout_text;
  EXPECT_NE(read_file(dir + "/input.txt.log").find("Founder lineages (expected a priori): 5.99\n"), std::string::npos);
}

// The sporadic chromosome, the fourth, is the unit least likely to descend from the main
// founder; the seven alike are all likely to.
TEST(FoundersOption, WritesTheTablesOfHaplotypes) {
  const Outputs out = run_input(kSporadic, "tables", {"--explore", "--founders"});
  ASSERT_EQ(out.result.status, 0) << out.result.stdout_text;
  const std::vector<double> p = expect_founder_outputs(kSporadic, out, "1");
  ASSERT_EQ(p.size(), 8u);
  for (std::size_t u = 0; u < p.size(); ++u) {
    if (u == 3) {
      EXPECT_LT(p[u], 0.5);
    } else {
      EXPECT_GT(p[u], 0.8) << "unit " << u + 1;
    }
  }
  // The alike chromosomes share a lineage when a clade of them is marked; the sporadic one,
  // alone with its haplotype, shares one with none of them.
  for (const auto& row : rows_after_header(out.files.at(".pairs.tsv"), kPairsHeader)) {
    EXPECT_TRUE(row[0] != "4" && row[1] != "4") << row[0] << " " << row[1];
  }
}

TEST(FoundersOption, WritesTheTablesOfGenotypes) {
  for (const Input& input : {kModel0, kModel1}) {
    const Outputs out = run_input(input, "tables", {"--explore", "--founders", "--founder-lineages", "0.5"});
    ASSERT_EQ(out.result.status, 0) << out.result.stdout_text;
    SCOPED_TRACE(input.name);
    expect_founder_outputs(input, out, "0.5");
  }
}

// E = 0 allows no further lineage: every unit descends from the main founder in every
// sample, the lineages table has its one row, the pairs table none, no flip is accepted.
// "-0" is 0.
TEST(FoundersOption, NoFurtherLineageExpected) {
  for (const char* value : {"0", "-0"}) {
    const Outputs out = run_input(kModel1, std::string("none") + value, {"--explore", "--founders", "--founder-lineages", value});
    ASSERT_EQ(out.result.status, 0) << out.result.stdout_text;
    const std::vector<double> p = expect_founder_outputs(kModel1, out, "0");
    EXPECT_EQ(p, std::vector<double>(8, 1.0));
    const std::vector<int> sampled = sampled_lineages(out.files.at(".dat"), kModel1);
    EXPECT_EQ(out.files.at(".lineages.tsv"),
              std::string(kLineagesHeader) + "\n0\t0\t0\t" + std::to_string(sampled.size()) + "\n");
    EXPECT_EQ(out.files.at(".pairs.tsv"), std::string(kPairsHeader) + "\n");
    EXPECT_NE(out.files.at(".log").find("Founder lineage flips accepted (per chain)\n0 0\n"), std::string::npos);
  }
}

class FoundersThreads : public testing::TestWithParam<Input> {};

TEST_P(FoundersThreads, GiveTheSameBytesForEveryNumberOfThreads) {
  const Input& input = GetParam();
  const Outputs one = run_input(input, "t1", {"--explore", "--founders", "--threads", "1"});
  ASSERT_EQ(one.result.status, 0) << one.result.stdout_text;
  for (const char* ext : {".dat", ".log", ".founders.tsv", ".lineages.tsv"}) EXPECT_FALSE(one.files.at(ext).empty()) << ext;
  for (const int threads : {2, 3, 8}) {
    const std::string n = std::to_string(threads);
    const Outputs other = run_input(input, "t" + n, {"--founders", "--threads=" + n, "--explore"});
    EXPECT_EQ(other.result.status, 0) << n << " threads";
    EXPECT_EQ(other.result.stdout_text, one.result.stdout_text) << n << " threads";
    for (const char* ext : kExtensions) EXPECT_EQ(other.files.at(ext), one.files.at(ext)) << n << " threads " << ext;
    EXPECT_EQ(other.names, one.names) << n << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FoundersThreads, testing::Values(kSporadic, kModel0, kModel1),
                         [](const testing::TestParamInfo<Input>& param) { return param.param.name; });

// Without --founders neither sampler writes a founder table, and the exploring sampler's
// log and sample file say nothing of founder lineages.
TEST(FoundersOption, NoTablesWithoutFounders) {
  for (const auto& [label, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"explore", {"--explore"}}, {"default", {}}}) {
    const Outputs out = run_input(kSporadic, label, args);
    ASSERT_EQ(out.result.status, 0) << label;
    for (const char* table : kTables) EXPECT_FALSE(has_file(out, std::string("input.txt") + table)) << label << table;
    EXPECT_EQ(out.files.at(".log").find("Founder"), std::string::npos) << label;
  }
  // The founders run's sample lines are the exploring run's with one more field per chain.
  const Outputs explore = run_input(kSporadic, "explore-fields", {"--explore"});
  const Outputs founders = run_input(kSporadic, "founders-fields", {"--explore", "--founders"});
  const auto fields_of_first_line = [](const std::string& dat) {
    std::istringstream in(dat.substr(0, dat.find('\n')));
    int count = 0;
    for (std::string field; in >> field;) ++count;
    return count;
  };
  EXPECT_EQ(fields_of_first_line(founders.files.at(".dat")), fields_of_first_line(explore.files.at(".dat")) + 2);
}

// An interrupt in the burn-in: no sample recorded, each table its header alone.
TEST(FoundersOption, InterruptedInTheBurnInWritesTheHeadersOnly) {
  std::string input = read_file(std::string(HAPFINE_E2E_DIR) + "/" + kSporadic.path);
  const std::string dir = scratch_dir("founders-interrupt");
  const auto at = input.find("Burn-in iteration\n500\n");
  ASSERT_NE(at, std::string::npos);
  input.replace(at, 22, "Burn-in iteration\n2000000\n");
  write_file(dir + "/input.txt", input);
  RunOptions options;
  options.signal = SIGINT;
  options.signal_after_text = "\n3000 ";
  options.timeout_seconds = 60;
  const RunResult r = run_hapfine(dir, {"--explore", "--founders", "input.txt"}, options);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 130);
  EXPECT_NE(r.stdout_text.find(": the summaries cover the 0 sampling iterations recorded."), std::string::npos)
      << r.stdout_text.substr(r.stdout_text.size() > 300 ? r.stdout_text.size() - 300 : 0);
  EXPECT_EQ(read_file(dir + "/input.txt.founders.tsv"), std::string(kFoundersHeader) + "\n");
  EXPECT_EQ(read_file(dir + "/input.txt.lineages.tsv"), std::string(kLineagesHeader) + "\n");
  EXPECT_EQ(read_file(dir + "/input.txt.pairs.tsv"), std::string(kPairsHeader) + "\n");
}

// A stored genealogy (Read old file 1) whose leaves carry other labels than the genealogy
// the run would draw, and the chromosome of the second case row on the last of them: its
// leaves stand for the input's chromosomes in an order of their own, and every chromosome
// gets its row.
TEST(FoundersOption, ReadsTheUnitsOfAStoredGenealogy) {
  const std::string dir = scratch_dir("founders-stored");
  write_file(dir + "/input.txt", read_file(std::string(HAPFINE_E2E_DIR) + "/cases/read_old/input.txt"));
  write_file(dir + "/inmat.txt",
             "3 -1 -1 0 0 20 0 1 1\n"
             "4 -1 -1 0 0 20 0 1 1\n"
             "5 -1 -1 1 0 25 0 1 1\n"
             "6 -1 -1 1 0 25 0 2 1\n"
             "0 3 4 2 20 10 0 1 1\n"
             "1 5 6 2 25 5 0 1 1\n"
             "2 0 1 -1 30 70 0 1 1\n"
             "1 1\n");
  const RunResult r = run_hapfine(dir, {"--explore", "--founders", "input.txt"});
  ASSERT_EQ(r.status, 0) << r.stdout_text;
  const auto rows = rows_after_header(read_file(dir + "/input.txt.founders.tsv"), kFoundersHeader);
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t u = 0; u < rows.size(); ++u) {
    EXPECT_EQ(rows[u][0], std::to_string(u + 1));
    EXPECT_EQ(rows[u][3], rows[0][3]) << "every chromosome in every sample";
  }
}

}  // namespace
}  // namespace hapfine::e2e
