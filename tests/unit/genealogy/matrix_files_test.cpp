// Genealogies as text: the layout written, the round trip, and every refusal of a stored
// genealogy that could not start this run.
#include "genealogy/matrix_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "../test_inputs.h"
#include "../test_model.h"

namespace hapfine {
namespace {

class MatrixFiles : public testing::Test {
 protected:
  void SetUp() override {
    run = testing_support::read_run(testing_support::haplotype_example(), rng);
    m = testing_support::generated_tree(run, rng, shuffle);
    m.allele(3, 1) = -2;  // an imputed allele keeps its sign
  }
  std::string stored() {
    TextOut out;
    storemat(m, run.pset.roothap[0], out);
    return out.text();
  }
  RandomStream rng;
  ShuffleStream shuffle;
  RunInput run;
  GenealogyMatrix m;
};

TEST_F(MatrixFiles, TwoChromosomesOneLocusLayout) {
  MatrixShape s;
  s.nchrom = 2;
  s.nloci = 1;
  s.TOTLOCI = 1;
  GenealogyMatrix small(s);
  small.at(0, kTime) = 2.5e-05;
  TextOut out;
  storemat(small, {3}, out);
  EXPECT_EQ(out.text(), "-1 -1 -1 -1 2.5e-05 -1 0 -1 \n-1 -1 -1 -1 0 -1 0 -1 \n-1 -1 -1 -1 0 -1 0 -1 \n3 ");
}

TEST_F(MatrixFiles, RoundTripKeepsTopologyAndAllelesAndRoundsTimes) {
  GenealogyMatrix back(m.shape());
  std::vector<int> root(2, 0);
  const Status status = parse_stored_genealogy(stored(), run.maxall, back, root);
  ASSERT_TRUE(status.is_ok()) << status.text();
  EXPECT_EQ(root, run.pset.roothap[0]);
  for (int r = 0; r < m.rows(); ++r) {
    for (int c : {kLabel, kFirstChild, kSecondChild, kParent}) EXPECT_EQ(back.at(r, c), m.at(r, c));
    EXPECT_EQ(back.allele(r, 0), m.allele(r, 0));
    EXPECT_EQ(back.allele(r, 1), m.allele(r, 1));
    EXPECT_NEAR(back.at(r, kTime), m.at(r, kTime), 1e-5 * m.at(r, kTime));
  }
  EXPECT_EQ(back.allele(3, 1), -2);
}

TEST_F(MatrixFiles, RefusesWhatIsNotAGenealogyOfThisRun) {
  struct Case {
    std::string name;
    std::function<void(GenealogyMatrix&)> damage;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"duplicate label", [](GenealogyMatrix& g) { g.at(2, kLabel) = 1; }, "label 1 occurs twice"},
      {"label out of range", [](GenealogyMatrix& g) { g.at(2, kLabel) = 9; }, "a label is not one of 0 to 2n - 2"},
      {"child not naming its parent", [](GenealogyMatrix& g) { g.at(1, kParent) = 2; }, "node 0 is not the parent of its child"},
      {"leaf with a time", [](GenealogyMatrix& g) { g.at(1, kTime) = 0.5; }, "node 1 is a leaf with a time other than 0"},
      {"child older than parent", [](GenealogyMatrix& g) { g.at(2, kTime) = g.at(0, kTime) * 2; }, "node 2 is not younger than its parent"},
      {"child as old as its parent", [](GenealogyMatrix& g) { g.at(2, kTime) = g.at(0, kTime); }, "node 2 is not younger than its parent"},
      {"allele zero", [](GenealogyMatrix& g) { g.allele(4, 0) = 0; }, "node 4 has allele 0 at marker 1"},
      {"allele above the locus", [](GenealogyMatrix& g) { g.allele(4, 1) = -3; }, "node 4 has allele -3 at marker 2"},
  };
  for (const Case& c : cases) {
    GenealogyMatrix damaged(m.shape());
    copytree(m, damaged);
    c.damage(damaged);
    TextOut out;
    storemat(damaged, run.pset.roothap[0], out);
    GenealogyMatrix target(m.shape());
    std::vector<int> root(2, 7);
    const Status status = parse_stored_genealogy(out.text(), run.maxall, target, root);
    EXPECT_EQ(status.text(), "The stored genealogy \"inmat.txt\" can't be used: " + c.reason + ".\n") << c.name;
    EXPECT_EQ(status.exit_status(), 1);
    EXPECT_EQ(root, (std::vector<int>{7, 7})) << "nothing is changed by a refused file";
  }
}

TEST_F(MatrixFiles, RefusesShortAndUnreadableFiles) {
  GenealogyMatrix target(m.shape());
  std::vector<int> root(2);
  const std::string text = stored();
  EXPECT_EQ(parse_stored_genealogy(text.substr(0, text.size() / 2), run.maxall, target, root).text(),
            "The stored genealogy \"inmat.txt\" can't be used: it holds too few numbers for this run.\n");
  EXPECT_EQ(parse_stored_genealogy("0 1 x", run.maxall, target, root).text(),
            "The stored genealogy \"inmat.txt\" can't be used: it holds something that is not a number.\n");
  EXPECT_EQ(parse_stored_genealogy(text.substr(0, text.size() - 2) + "5 ", run.maxall, target, root).text(),
            "The stored genealogy \"inmat.txt\" can't be used: the ancestral haplotype has an allele out of range.\n");
}

TEST_F(MatrixFiles, ReadsInmatFromTheWorkingDirectory) {
  const auto previous = std::filesystem::current_path();
  const auto dir = std::filesystem::temp_directory_path() / ("hapfine-inmat-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  GenealogyMatrix target(m.shape());
  std::vector<int> root(2);
  EXPECT_EQ(readmat(target, root, run.maxall).text(),
            "The stored genealogy \"inmat.txt\" can't be used: the file can't be opened.\n");
  {
    TextOut file(std::fopen("inmat.txt", "w"), "inmat.txt", 6);
    storemat(m, run.pset.roothap[0], file);
  }
  EXPECT_TRUE(readmat(target, root, run.maxall).is_ok());
  EXPECT_EQ(target.at(0, kFirstChild), m.at(0, kFirstChild));
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hapfine
