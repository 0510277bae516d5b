// Genealogies as text: the layout written, the round trip of both kinds of genealogy, and
// every refusal of a stored genealogy that could not start this run, each naming its line.
#include "genealogy/matrix_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "../test_inputs.h"
#include "../test_model.h"

namespace hapfine {
namespace {

// The data of the case table on the leaves, in row order: haplotype rows by their counts,
// genotype individuals one leaf each (model 0: the first allele of each pair on the
// chromosome that carries the mutation).
void carry_the_data(GenealogyMatrix& m, const RunInput& run) {
  const ParameterSet& p = run.pset;
  int k = 0;
  int used = 0;
  for (int r = 0, leaf = 0; r < m.rows(); ++r) {
    if (!m.is_leaf(r)) continue;
    for (int l = 0; l < p.nloci; ++l) {
      if (p.genotypes == 0) {
        m.allele(r, l) = run.casetable(k, l + 1);
      } else {
        m.allele(r, l) = run.casetable(leaf, 2 * l);
        m.allele(r, p.nloci + l) = run.casetable(leaf, 2 * l + 1);
      }
    }
    if (m.shape().has_individual) m.at(r, m.shape().individual_column()) = leaf;
    ++leaf;
    if (p.genotypes == 0 && ++used == run.casetable(k, 0)) ++k, used = 0;
  }
}

// Every unknown datum on a leaf imputed, as the run leaves it: -1 stands for allele 1.
void impute(GenealogyMatrix& m) {
  for (int r = 0; r < m.rows(); ++r) {
    for (int j = 0; j < m.shape().TOTLOCI; ++j) {
      if (m.allele(r, j) < 0 && m.is_leaf(r)) m.allele(r, j) = -1;
    }
  }
}

std::string stored(const GenealogyMatrix& m, const std::vector<int>& root) {
  TextOut out;
  storemat(m, root, out);
  return out.text();
}

// The number in a stored line as the file writes it, read back.
double as_stored(double v) { return std::strtod(format_general(v, 6).c_str(), nullptr); }

class MatrixFiles : public testing::Test {
 protected:
  void SetUp() override { use(testing_support::haplotype_example()); }
  void use(const std::string& input) {
    run = testing_support::read_run(input, rng);
    m = testing_support::generated_tree(run, rng, shuffle);
    carry_the_data(m, run);
    impute(m);
    age = run.pset.mutage[0];
  }
  Status read_back(const std::string& text, GenealogyMatrix& into, std::vector<int>& root) const {
    return parse_stored_genealogy(text, run, age, into, root);
  }
  // The refusal of `text`: its message after the common part, and its diagnostic.
  std::pair<std::string, std::string> refusal(const std::string& text) const {
    GenealogyMatrix target(m.shape());
    std::vector<int> root(run.pset.nloci, 7);
    const Status status = read_back(text, target, root);
    EXPECT_EQ(status.exit_status(), 1);
    EXPECT_EQ(root, std::vector<int>(run.pset.nloci, 7)) << "nothing is changed by a refused file";
    const std::string head = "The stored genealogy \"inmat.txt\" can't be used: ";
    EXPECT_EQ(status.text().rfind(head, 0), 0u) << status.text();
    return {status.text().substr(head.size()), status.diagnostic()};
  }
  RandomStream rng;
  ShuffleStream shuffle;
  RunInput run;
  GenealogyMatrix m;
  double age = 0;
};

TEST_F(MatrixFiles, TwoChromosomesOneLocusLayout) {
  MatrixShape s;
  s.nchrom = 2;
  s.nloci = 1;
  s.TOTLOCI = 1;
  GenealogyMatrix small(s);
  small.at(0, kTime) = 2.5e-05;
  EXPECT_EQ(stored(small, {3}), "-1 -1 -1 -1 2.5e-05 -1 0 -1 \n-1 -1 -1 -1 0 -1 0 -1 \n-1 -1 -1 -1 0 -1 0 -1 \n3 ");
}

TEST_F(MatrixFiles, RoundTripKeepsTopologyAndAllelesAndRoundsTimes) {
  m.allele(3, 1) = -2;  // an imputed allele (node 3 is internal) keeps its sign
  GenealogyMatrix back(m.shape());
  std::vector<int> root(2, 0);
  const Status status = read_back(stored(m, run.pset.roothap[0]), back, root);
  ASSERT_TRUE(status.is_ok()) << status.text() << status.diagnostic();
  EXPECT_EQ(root, run.pset.roothap[0]);
  for (int r = 0; r < m.rows(); ++r) {
    for (int c : {kLabel, kFirstChild, kSecondChild, kParent}) EXPECT_EQ(back.at(r, c), m.at(r, c));
    EXPECT_EQ(back.allele(r, 0), m.allele(r, 0));
    EXPECT_EQ(back.allele(r, 1), m.allele(r, 1));
    EXPECT_EQ(back.at(r, kTime), as_stored(m.at(r, kTime)));
    EXPECT_EQ(back.at(r, kBranch), as_stored(m.at(r, kBranch)));
  }
  EXPECT_EQ(back.allele(3, 1), -2);
}

// A star genealogy's nodes lie 1e-5 generations apart below the age (100): its file holds
// "100" for every one of them. They read back apart, in their order, within that rounding.
TEST_F(MatrixFiles, StarGenealogyReadsBackWithItsNodesApart) {
  use(testing_support::haplotype_example({{"Star genealogy\n0", "Star genealogy\n1"}}));
  const std::string text = stored(m, run.pset.roothap[0]);
  ASSERT_EQ(text.rfind("0 1 2 -1 100 1e-05 ", 0), 0u) << text;  // the root ties with the age
  GenealogyMatrix back(m.shape());
  std::vector<int> root(2, 0);
  const Status status = read_back(text, back, root);
  ASSERT_TRUE(status.is_ok()) << status.text() << status.diagnostic();
  EXPECT_EQ(genealogy_fault(back, run.maxall), "");
  for (int r = 0; r < back.rows(); ++r) {
    for (int c : {kLabel, kFirstChild, kSecondChild, kParent}) EXPECT_EQ(back.at(r, c), m.at(r, c));
    if (back.is_leaf(r)) continue;
    const int p = back.parent(r);
    const double above = p < 0 ? age : back.at(p, kTime);
    EXPECT_LT(back.at(r, kTime), above) << "row " << r;
    EXPECT_GE(back.at(r, kTime), 100 - 5e-5) << "row " << r;  // "100" stands for 99.99995 .. 100.0005
    EXPECT_EQ(back.at(r, kBranch), above - back.at(r, kTime)) << "row " << r;
  }
}

TEST_F(MatrixFiles, RefusesWhatIsNotAGenealogyOfThisRun) {
  struct Case {
    std::string name;
    std::function<void(GenealogyMatrix&)> damage;
    std::string reason;
    int line;
  };
  const std::vector<Case> cases = {
      {"duplicate label", [](GenealogyMatrix& g) { g.at(2, kLabel) = 1; }, "label 1 occurs twice", 3},
      {"label out of range", [](GenealogyMatrix& g) { g.at(2, kLabel) = 9; }, "a label is not one of 0 to 2n - 2", 3},
      {"child not naming its parent", [](GenealogyMatrix& g) { g.at(1, kParent) = 2; }, "node 0 is not the parent of its child", 1},
      {"leaf with a time", [](GenealogyMatrix& g) { g.at(1, kTime) = 0.5; }, "node 1 is a leaf with a time other than 0", 2},
      {"child older than parent", [](GenealogyMatrix& g) { g.at(2, kTime) = g.at(0, kTime) * 2; }, "node 2 is not younger than its parent", 3},
      // An ancestor at time 0: its leaves tie with it, which no rounding explains.
      {"leaf as old as its parent", [](GenealogyMatrix& g) { g.at(3, kTime) = 0; }, "node 5 is not younger than its parent", 6},
      {"allele zero", [](GenealogyMatrix& g) { g.allele(3, 0) = 0; }, "node 3 has allele 0 at marker 1", 4},
      {"allele above the locus", [](GenealogyMatrix& g) { g.allele(3, 1) = -3; }, "node 3 has allele -3 at marker 2", 4},
      {"root older than the age", [](GenealogyMatrix& g) { g.at(0, kTime) = 120; },
       "the root, node 0, is at time 120, not below the starting mutation age 100 (\"Mutation age\")", 1},
  };
  for (const Case& c : cases) {
    GenealogyMatrix damaged(m.shape());
    copytree(m, damaged);
    c.damage(damaged);
    const auto [reason, diagnostic] = refusal(stored(damaged, run.pset.roothap[0]));
    EXPECT_EQ(reason, c.reason + ".\n") << c.name;
    EXPECT_EQ(diagnostic, "inmat.txt:" + std::to_string(c.line) + ": " + c.reason) << c.name;
  }
}

TEST_F(MatrixFiles, RefusesAFileOfAnotherShape) {
  const std::string text = stored(m, run.pset.roothap[0]);
  const std::string first = text.substr(0, text.find('\n') - 1);  // without its last blank
  const std::string last_word = first.substr(first.rfind(' ') + 1);
  const std::string second = text.substr(text.find('\n') + 1, text.find('\n', text.find('\n') + 1) - text.find('\n'));
  struct Case {
    std::string text;
    std::string reason;
    std::string diagnostic;
  };
  const std::vector<Case> cases = {
      {text.substr(0, text.find('\n') + 1) + text.substr(text.find('\n') + 1 + second.size()),
       "it holds 7 lines, not the 8 of this run's genealogy",
       "inmat.txt:7: found 7 lines, expected 8: one for each of the 7 nodes of a genealogy of 4 chromosomes, then "
       "the ancestral haplotype"},
      {second + text, "it holds 9 lines, not the 8 of this run's genealogy",
       "inmat.txt:9: found 9 lines, expected 8: one for each of the 7 nodes of a genealogy of 4 chromosomes, then "
       "the ancestral haplotype"},
      {testing_support::edited(text, {{" \n", " 1 \n"}}), "line 1 holds 10 values, but a node of this run has 9",
       "inmat.txt:1: found 10 values, expected 9: the 7 columns of a node and its 2 alleles"},
      {testing_support::edited(text, {{" \n", "x \n"}}), "line 1 holds something that is not a number",
       "inmat.txt:1: found \"" + last_word + "x\", expected a number"},
      {text.substr(0, text.rfind('\n') + 1) + "1 ", "the ancestral haplotype holds 1 allele, but this run has 2 markers",
       "inmat.txt:8: found 1 value, expected 2: the ancestral haplotype, one allele for each marker"},
      {text.substr(0, text.rfind('\n') + 1) + "1 3 ", "the ancestral haplotype has an allele out of range",
       "inmat.txt:8: found 3 at marker 2, expected an allele from 1 to 2"},
      {text.substr(0, text.rfind('\n') + 1) + "1 1.5 ", "the ancestral haplotype is not a list of alleles",
       "inmat.txt:8: found \"1.5\", expected an allele of the ancestral haplotype"},
  };
  for (const Case& c : cases) {
    const auto [reason, diagnostic] = refusal(c.text);
    EXPECT_EQ(reason, c.reason + ".\n") << c.text;
    EXPECT_EQ(diagnostic, c.diagnostic) << c.text;
  }
}

// The leaves must carry the disease chromosomes of the input (3 of 1 1, one of 2 1), where the
// data are known; a leaf with an unknown datum may hold any imputed allele there.
TEST_F(MatrixFiles, LeavesMustCarryTheData) {
  std::vector<int> leaves;
  for (int r = 0; r < m.rows(); ++r) {
    if (m.is_leaf(r)) leaves.push_back(r);
  }
  ASSERT_EQ(leaves, (std::vector<int>{1, 4, 5, 6}));
  ASSERT_EQ(m.allele(6, 0), 2);  // the last leaf carries 2 1
  struct Case {
    std::string name;
    std::function<void(GenealogyMatrix&, RunInput&)> change;
    std::string reason;  // empty: read back
    int line;
  };
  const std::vector<Case> cases = {
      {"leaves in another order", [](GenealogyMatrix& g, RunInput&) { std::swap(g.allele(1, 0), g.allele(6, 0)); }, "", 0},
      {"a haplotype the data don't have", [](GenealogyMatrix& g, RunInput&) { g.allele(4, 1) = 2; },
       "node 4 carries 1 2, which no disease chromosome of the input has", 5},
      {"one chromosome too many of a kind", [](GenealogyMatrix& g, RunInput&) { g.allele(6, 0) = 1; },
       "node 6 carries 1 1, but every disease chromosome of the input that agrees with it is carried by another leaf", 7},
      {"an imputed allele where the data are known", [](GenealogyMatrix& g, RunInput&) { g.allele(4, 1) = -1; },
       "node 4 carries 1 -1, which no disease chromosome of the input has", 5},
      {"an imputed allele where the data are unknown",
       [](GenealogyMatrix& g, RunInput& r) {
         r.casetable(1, 2) = -1;
         g.allele(6, 1) = -2;
       },
       "", 0},
      // The first leaves take the row of chromosomes with an unknown datum, which the last
      // leaf needs: one of them must move to the other row.
      {"a match that needs a reassignment",
       [](GenealogyMatrix& g, RunInput& r) {
         r.casetable(0, 2) = -1;  // 3 x (1 -1), then 1 x (1 1)
         r.casetable(1, 1) = 1;
         g.allele(6, 0) = 1;  // nodes 1, 4, 5 carry 1 1, node 6 carries 1 2
         g.allele(6, 1) = 2;
       },
       "", 0},
  };
  for (const Case& c : cases) {
    RunInput changed_run = run;
    GenealogyMatrix changed(m.shape());
    copytree(m, changed);
    c.change(changed, changed_run);
    GenealogyMatrix back(m.shape());
    std::vector<int> root(2, 0);
    const Status status = parse_stored_genealogy(stored(changed, run.pset.roothap[0]), changed_run, age, back, root);
    if (c.reason.empty()) {
      EXPECT_TRUE(status.is_ok()) << c.name << ": " << status.text();
      continue;
    }
    EXPECT_EQ(status.text(), "The stored genealogy \"inmat.txt\" can't be used: " + c.reason + ".\n") << c.name;
    EXPECT_EQ(status.diagnostic(), "inmat.txt:" + std::to_string(c.line) + ": " + c.reason) << c.name;
  }
}

// Genotypes: each leaf is an individual whose two alleles of a marker may stand in either
// order, since the phase is sampled.
TEST_F(MatrixFiles, GenotypeLeavesAreUnorderedPairs) {
  use(testing_support::genotype_example({{"haplotypes\n10 5 1 1 1", "haplotypes\n10 5 1 1 0"}}));
  const int L = run.pset.nloci;
  int first_leaf = 0;
  while (!m.is_leaf(first_leaf)) ++first_leaf;
  GenealogyMatrix swapped(m.shape());
  copytree(m, swapped);
  std::swap(swapped.allele(first_leaf, 1), swapped.allele(first_leaf, L + 1));
  GenealogyMatrix back(m.shape());
  std::vector<int> root(L, 0);
  EXPECT_TRUE(read_back(stored(swapped, run.pset.roothap[0]), back, root).is_ok());

  swapped.allele(first_leaf, L + 1) = 2;  // the individual is 1/2 at marker 2: now 2/2
  const auto [reason, diagnostic] = refusal(stored(swapped, run.pset.roothap[0]));
  const std::string node = "node " + std::to_string(swapped.label(first_leaf));
  EXPECT_EQ(reason, node + " carries 1/1 2/2 2/1, which no individual of the input has.\n");
  EXPECT_EQ(diagnostic, "inmat.txt:" + std::to_string(first_leaf + 1) + ": " + node +
                            " carries 1/1 2/2 2/1, which no individual of the input has");
}

// With individual indices every leaf names the chromosome it carries.
TEST_F(MatrixFiles, IndexedLeavesCarryTheirOwnChromosome) {
  use(testing_support::haplotype_example({{"haplotypes\n100 10 1 0 0", "haplotypes\n100 10 1 0 1"}}));
  const int column = m.shape().individual_column();
  for (int r = 0, i = 0; r < m.rows(); ++r) m.at(r, column) = m.is_leaf(r) ? i++ : -1;  // 1 1, 1 1, 1 1, 2 1
  GenealogyMatrix back(m.shape());
  std::vector<int> root(2, 0);
  ASSERT_TRUE(read_back(stored(m, run.pset.roothap[0]), back, root).is_ok());

  std::swap(m.at(1, column), m.at(6, column));
  auto [reason, diagnostic] = refusal(stored(m, run.pset.roothap[0]));
  EXPECT_EQ(reason, "node 1, the data's chromosome 4, carries 1 1 instead of 2 1.\n");
  EXPECT_EQ(diagnostic, "inmat.txt:2: node 1, the data's chromosome 4, carries 1 1 instead of 2 1");
  m.at(1, column) = 1;
  std::tie(reason, diagnostic) = refusal(stored(m, run.pset.roothap[0]));
  EXPECT_EQ(reason, "node 4 names the same chromosome of the data as node 1.\n");
}

TEST_F(MatrixFiles, ReadsInmatFromTheWorkingDirectory) {
  const auto previous = std::filesystem::current_path();
  const auto dir = std::filesystem::temp_directory_path() / ("hapfine-inmat-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  GenealogyMatrix target(m.shape());
  std::vector<int> root(2);
  const Status missing = readmat(target, root, run, age);
  EXPECT_EQ(missing.text(), "The stored genealogy \"inmat.txt\" can't be used: the file can't be opened.\n");
  EXPECT_EQ(missing.diagnostic(), "inmat.txt: cannot be opened for reading");
  {
    TextOut file(std::fopen("inmat.txt", "w"), "inmat.txt", 6);
    storemat(m, run.pset.roothap[0], file);
  }
  EXPECT_TRUE(readmat(target, root, run, age).is_ok());
  EXPECT_EQ(target.at(0, kFirstChild), m.at(0, kFirstChild));
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hapfine
