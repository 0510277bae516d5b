// The haplotype likelihood: the worked closed forms, the telescoping of the crossover
// placements, the marker positions of the mutation, and the single-node modes.
#include "likelihood/haplotype_likelihood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "../test_inputs.h"
#include "../test_model.h"

namespace hapfine {
namespace {

// A cherry: root 0 with leaves 1 and 2, L markers, alleles set by the test.
GenealogyMatrix cherry(int L) {
  MatrixShape s;
  s.nchrom = 2;
  s.nloci = L;
  s.TOTLOCI = L;
  GenealogyMatrix m(s);
  m.at(0, kLabel) = 0;
  m.at(0, kFirstChild) = 1;
  m.at(0, kSecondChild) = 2;
  m.at(0, kParent) = -1;
  m.at(0, kTime) = 1;
  m.at(0, kBranch) = 2;
  for (int r : {1, 2}) {
    m.at(r, kLabel) = r;
    m.at(r, kParent) = 0;
    m.at(r, kBranch) = 1;
  }
  return m;
}

// The left factor of the worked example below: marker 1 (frequency 0.5) inherited or not.
double left_model(double near) { return 0.5 * (1 - near) + near; }

TEST(HaplotypeLikelihood, WorkedExampleWithMarkersOnBothSides) {
  GenealogyMatrix m = cherry(2);
  m.allele(0, 0) = 1;
  m.allele(0, 1) = 3;
  m.allele(1, 0) = 1;
  m.allele(1, 1) = 2;
  m.at(1, kBranch) = 10;
  FrequencyTable f(4, 2);
  f(1, 0) = 0.5;
  f(2, 1) = 0.2;
  const std::vector<double> pos = {0, 0, 0.02};
  const double R = 0.2 * (1 - std::exp(-0.1));
  const double lambda = 0.5 * (1 - std::exp(-0.1)) + std::exp(-0.1);
  EXPECT_DOUBLE_EQ(node_log_term(m, 1, 0.01, pos, f, {1, 1}, kNoAlleleError, kNoMarks), std::log(lambda * R));
}

TEST(HaplotypeLikelihood, AllMatchingPlacementsAddUpToOne) {
  // Every background frequency 1 and every marker inherited: the placements of the first
  // crossover are disjoint and exhaust the possibilities, so the term is 1 wherever x is,
  // with an allele error rate too (each marker then shows frequency 1 either way).
  const int L = 4;
  GenealogyMatrix m = cherry(L);
  for (int j = 0; j < L; ++j) m.allele(0, j) = m.allele(1, j) = 1;
  m.at(1, kBranch) = 7.5;
  FrequencyTable f(2, L);
  for (int j = 0; j < L; ++j) f(1, j) = 1;
  const std::vector<double> pos = {0, 0, 0.03, 0.05, 0.11};
  for (const double error : {0.0, 0.2}) {
    for (double x : {-0.01, 0.0, 0.01, 0.03, 0.07, 0.11, 0.2}) {
      EXPECT_NEAR(std::exp(node_log_term(m, 1, x, pos, f, {1, 1, 1, 1}, error, kNoMarks)), 1.0, 1e-14)
          << "x = " << x << ", e = " << error;
    }
  }
}

TEST(HaplotypeLikelihood, PlacementsCutOffByAMismatch) {
  // Mutation before the first marker, marker 2 differs: only crossovers before marker 2.
  GenealogyMatrix m = cherry(3);
  const int node[] = {1, 2, 1}, parent[] = {1, 1, 1};
  for (int j = 0; j < 3; ++j) {
    m.allele(1, j) = node[j];
    m.allele(0, j) = parent[j];
  }
  const double b = 4;
  m.at(1, kBranch) = b;
  FrequencyTable f(3, 3);
  f(1, 0) = 0.6, f(2, 1) = 0.3, f(1, 2) = 0.5;
  const std::vector<double> pos = {0, 0, 0.1, 0.3};
  const double x = -0.05;
  const double expected = 0.6 * 0.3 * 0.5 * (1 - std::exp(x * b)) +
                          0.3 * 0.5 * (std::exp(-pos[1] * b) - std::exp(-pos[2] * b)) * std::exp(x * b);
  EXPECT_DOUBLE_EQ(node_log_term(m, 1, x, pos, f, {1, 1, 1}, kNoAlleleError, kNoMarks), std::log(expected));
}

TEST(HaplotypeLikelihood, MutationOnAMarkerAndAtTheLastMarker) {
  GenealogyMatrix m = cherry(3);
  for (int j = 0; j < 3; ++j) m.allele(0, j) = m.allele(1, j) = 1;
  m.allele(1, 1) = 2;  // marker 2 differs
  m.at(1, kBranch) = 3;
  FrequencyTable f(3, 3);
  f(1, 0) = 0.4, f(2, 1) = 0.25, f(1, 2) = 0.5;
  const std::vector<double> pos = {0, 0, 0.1, 0.2};
  const double b = 3;
  // x on marker 2 (s = 2): the right term m = s has 1 - exp(0) = 0, and the mismatch at
  // marker 2 stops the right scan there; the term is 0.
  EXPECT_EQ(node_log_term(m, 1, 0.1, pos, f, {1, 1, 1}, kNoAlleleError, kNoMarks), -INFINITY);
  // x on the last marker: only markers to the left (s = L + 1); marker 3 matches, marker 2
  // does not, so the first crossover falls between markers 2 and 3 or right of marker 3.
  const double x = 0.2;
  const double expected = 0.4 * 0.25 * 0.5 * (1 - std::exp(-(x - pos[3]) * b)) +
                          0.4 * 0.25 * (std::exp(pos[3] * b) - std::exp(pos[2] * b)) * std::exp(-x * b);
  EXPECT_DOUBLE_EQ(node_log_term(m, 1, x, pos, f, {1, 1, 1}, kNoAlleleError, kNoMarks), std::log(expected));
}

TEST(HaplotypeLikelihood, RootUsesTheAncestralHaplotypeAndImputedAllelesMatch) {
  GenealogyMatrix m = cherry(1);
  m.allele(0, 0) = -2;  // imputed 2
  m.at(0, kBranch) = 5;
  FrequencyTable f(3, 1);
  f(2, 0) = 0.5;
  f(1, 0) = 0.5;
  const std::vector<double> pos = {0, 0};
  // x = 0 and a single marker: s = 1; with a match the term is (1 - e^{0}) f + e^0 e^0 = 1.
  EXPECT_EQ(node_log_term(m, 0, 0.0, pos, f, {2}, kNoAlleleError, kNoMarks), 0.0);
  EXPECT_EQ(node_log_term(m, 0, 0.0, pos, f, {1}, kNoAlleleError, kNoMarks), std::log(0.5 * (1 - std::exp(0.0 * 5))));
  EXPECT_EQ(freqpr(m, 0, f, 2, 1), 1.0);
}

// With an allele error rate e, a mismatch with the parent weighs the placements beyond it by
// e times the allele's frequency instead of excluding them. Two markers at 0 and 0.02 and x
// between them (s = 2), branch 10: the node keeps the parent's allele at marker 1 and not at
// marker 2, so the model's term needs the first crossover on the right between x and marker
// 2, while the softened one also allows it beyond marker 2.
TEST(HaplotypeLikelihood, AlleleErrorWeighsPlacementsBeyondAMismatch) {
  GenealogyMatrix m = cherry(2);
  m.allele(0, 0) = 1, m.allele(0, 1) = 3;
  m.allele(1, 0) = 1, m.allele(1, 1) = 2;
  m.at(1, kBranch) = 10;
  FrequencyTable f(4, 2);
  f(1, 0) = 0.5;
  f(2, 1) = 0.2;
  const std::vector<double> pos = {0, 0, 0.02};
  const double x = 0.01;
  const double e = 0.05;
  const double near = std::exp(-0.1);  // no crossover over 0.01 M of a branch of 10
  const double left = 0.5 * (1 - near) + ((1 - e) + e * 0.5) * near;
  const double right = 0.2 * (1 - near) + e * 0.2 * near;
  EXPECT_DOUBLE_EQ(node_log_term(m, 1, x, pos, f, {1, 1}, e, kNoMarks), std::log(left * right));
  // At the model's rate the placement beyond marker 2 is excluded.
  EXPECT_DOUBLE_EQ(node_log_term(m, 1, x, pos, f, {1, 1}, kNoAlleleError, kNoMarks),
                   std::log(left_model(near) * 0.2 * (1 - near)));
  // On the mismatched marker itself the model's term is 0; the softened one is not.
  EXPECT_EQ(node_log_term(m, 1, 0.02, pos, f, {1, 1}, kNoAlleleError, kNoMarks), -INFINITY);
  EXPECT_TRUE(std::isfinite(node_log_term(m, 1, 0.02, pos, f, {1, 1}, e, kNoMarks)));
}

class PartialModes : public testing::TestWithParam<std::string> {};

TEST_P(PartialModes, EqualAFullEvaluationWhenOtherTermsAreCurrent) {
  RandomStream rng;
  const std::string text =
      GetParam() == "model1"
          ? testing_support::genotype_example({{"Genetic model\n0", "Genetic model\n1"}, {"two)\n8", "two)\n16"},
                                               {"1 1 2 1 1 3\n", "1 1 2 1 1 3\n1/1 1/2 2/1\n1/2 1,1 1\\3\n2/2 1/1 1/1\n1 1 2 1 1 3\n"}})
          : testing_support::haplotype_example({{"# chromosomes\n4", "# chromosomes\n9"}, {"3 1 1\n1 2 1\n", "6 1 1\n3 2 1\n"}});
  RunInput run = testing_support::read_run(text, rng);
  ShuffleStream shuffle;
  GenealogyMatrix m = testing_support::generated_tree(run, rng, shuffle);
  if (m.shape().has_partner) {
    for (int r = 0, previous = -1; r < m.rows(); ++r) {
      if (!m.is_leaf(r)) continue;
      if (previous < 0) {
        previous = r;
      } else {
        m.at(r, kPartner) = previous;
        m.at(previous, kPartner) = r;
        previous = -1;
      }
    }
  }
  const FrequencyTable& f = run.pset.freqs[0];
  const double x = 0.004;
  double full = 0;
  tprob(m, x, run.pset.mapdist, full, f, run.pset.roothap[0], kNoAlleleError, kNoMarks);
  const auto flip = [](GenealogyMatrix& g, int row) { g.allele(row, 0) = g.allele(row, 0) == 1 ? 2 : -1; };

  // Each single-node evaluation is checked on the change it serves: an internal node's
  // alleles (with its children), the ancestral haplotype at the root (the root alone), a
  // leaf's alleles and its partner's (with the partner).
  for (int v = 0; v < m.rows(); ++v) {
    for (NodeTerms mode : {NodeTerms::kWithChildren, NodeTerms::kAlone, NodeTerms::kWithPartner}) {
      const bool with_children = mode == NodeTerms::kWithChildren;
      if (with_children == m.is_leaf(v) || (mode == NodeTerms::kAlone && v != 0)) continue;
      GenealogyMatrix changed(m.shape());
      copytree(m, changed);
      std::vector<int> root = run.pset.roothap[0];
      if (mode == NodeTerms::kAlone) {
        root[1] = root[1] == 1 ? 2 : 1;
      } else {
        flip(changed, v);
        if (mode == NodeTerms::kWithPartner && m.shape().has_partner) {
          flip(changed, static_cast<int>(changed.at(v, kPartner)));
        }
      }
      evaluate_node_terms(changed, x, run.pset.mapdist, f, root, v, mode, kNoAlleleError, kNoMarks);
      const double partial = sum_of_terms(changed);
      GenealogyMatrix reference(m.shape());
      copytree(changed, reference);
      double expected = 0;
      tprob(reference, x, run.pset.mapdist, expected, f, root, kNoAlleleError, kNoMarks);
      const int which = static_cast<int>(mode);
      EXPECT_EQ(partial, expected) << "node " << v << " evaluation " << which;
      EXPECT_EQ(changed.cells(), reference.cells()) << "node " << v << " evaluation " << which;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Data, PartialModes, testing::Values("haplotypes", "model1"));

}  // namespace
}  // namespace hapfine

namespace hapfine {
namespace {

// tprob's kernel, and the scorer that evaluates it without storing, against the formulas as
// written, bit for bit, on random genealogies and mutation locations everywhere on the map:
// before, on and between markers and beyond; with and without founder-lineage marks.
TEST(HaplotypeLikelihood, KernelMatchesTheFormulasBitForBit) {
  std::mt19937 random(11);
  // The model's terms, and the softened terms of the companion chains.
  for (const double error : {0.0, 0.03}) {
    for (int L : {1, 2, 3, 7, 20}) {
      RandomStream rng;
      rng.seed = -3 - L;
      std::string text = testing_support::haplotype_example(
          {{"# chromosomes\n4", "# chromosomes\n12"}, {"3 1 1\n1 2 1\n", "11 1 1\n1 2 1\n"}});
      if (L != 2) {
        std::string map = "0", root = "1", normal, patients;
        for (int l = 1; l < L; ++l) map += " " + std::to_string(0.003 * l + 0.0007 * (l % 3));
        for (int l = 1; l < L; ++l) root += " 1";
        for (int h = 0; h < 6; ++h) {
          normal += std::to_string(3 + h);
          for (int l = 0; l < L; ++l) normal += " " + std::to_string(1 + (h + l) % 3);
          normal += "\n";
        }
        patients = "11";
        for (int l = 0; l < L; ++l) patients += " 1";
        patients += "\n1";
        for (int l = 0; l < L; ++l) patients += " 2";
        text = testing_support::edited(text, {{"chromosome\n2", "chromosome\n" + std::to_string(L)},
                                              {"10 1 1\n5 1 2\n5 2 1\n", normal},
                                              {"Map distance\n0 0.01", "Map distance\n" + map},
                                              {"boundary\n0 0.01", "boundary\n0 1"},
                                              {"root\n1 1", "root\n" + root},
                                              {"11 1 1\n1 2 1\n", patients + "\n"}});
      }
      RunInput run = testing_support::read_run(text, rng);
      ShuffleStream shuffle;
      const std::vector<double>& pos = run.pset.mapdist;
      for (int k = 0; k < 40; ++k) {
        GenealogyMatrix m = testing_support::generated_tree(run, rng, shuffle);
        for (int r = 0; r < m.rows(); ++r) {
          for (int j = 0; j < L; ++j) {
            m.allele(r, j) = (random() % 4 == 0 ? -1.0 : 1.0) * static_cast<double>(1 + random() % run.maxall[j]);
          }
          m.at(r, kBranch) *= std::ldexp(1.0, static_cast<int>(random() % 9) - 4);
        }
        std::vector<double> locations = {-0.01, 0.0, pos[L], pos[L] + 0.02};
        for (int j = 1; j <= L; ++j) locations.push_back(pos[j]);
        for (int j = 1; j < L; ++j) locations.push_back(pos[j] + (pos[j + 1] - pos[j]) * (random() % 1000) / 1000.0);
        // Every other genealogy with about a third of its nodes starting lineages of their own.
        std::vector<std::uint8_t> lineage_marks;
        if (k % 2 == 1) {
          for (int r = 0; r < m.rows(); ++r) lineage_marks.push_back(random() % 3 == 0 ? 1 : 0);
        }
        const LineageMarks marks = lineage_marks;
        for (double x : locations) {
          double loglik = 0;
          tprob(m, x, pos, loglik, run.pset.freqs[0], run.pset.roothap[0], error, marks);
          NodeTermScorer scorer(m, x, pos, run.pset.freqs[0], run.pset.roothap[0], error, marks);
          for (int r = 0; r < m.rows(); ++r) {
            const double expected = node_log_term(m, r, x, pos, run.pset.freqs[0], run.pset.roothap[0], error, marks);
            for (const double got : {m.at(r, kLogTerm), scorer(r)}) {
              ASSERT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected)))
                  << "L " << L << " x " << x << " row " << r << ": " << got << " vs " << expected;
            }
          }
          // The scorer keeps the exponentials of recent branch lengths: scoring a row again
          // with other alleles, after another row, must not carry anything but those over.
          for (int r = 1; r < m.rows(); ++r) {
            for (const int row : {r, r - 1, r}) {
              const int j = static_cast<int>(random() % L);
              m.allele(row, j) = static_cast<double>(1 + random() % run.maxall[j]);
              const double expected = node_log_term(m, row, x, pos, run.pset.freqs[0], run.pset.roothap[0], error, marks);
              const double got = scorer(row);
              ASSERT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected)))
                  << "L " << L << " x " << x << " row " << row << " scored again: " << got << " vs " << expected;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace hapfine
