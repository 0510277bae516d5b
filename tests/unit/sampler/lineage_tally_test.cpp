// What a genealogy with founder-lineage marks says of its chromosomes, on small genealogies
// built by hand: each node's nearest marked ancestor-or-self, the further lineages that hold
// chromosomes (singles and clades), the tallies of a chain's samples, and the three tables'
// exact text, for haplotypes and for genotypes under genetic model 1.
#include "sampler/lineage_tally.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "genealogy/matrix.h"

namespace hapfine {
namespace {

// A genealogy in label order from each ancestor's two children (ancestors n, n + 1, ...;
// the last is the root). Times rise with the label; there are no alleles.
GenealogyMatrix genealogy(int n, const std::vector<std::pair<int, int>>& children) {
  MatrixShape s;
  s.nchrom = n;
  GenealogyMatrix m(s);
  for (int r = 0; r < m.rows(); ++r) {
    m.at(r, kLabel) = r;
    m.at(r, kTime) = r < n ? 0 : r - n + 1;
  }
  for (std::size_t k = 0; k < children.size(); ++k) {
    const int v = n + static_cast<int>(k);
    const auto [a, b] = children[k];
    m.at(v, kFirstChild) = a;
    m.at(v, kSecondChild) = b;
    m.at(a, kParent) = v;
    m.at(b, kParent) = v;
  }
  return m;
}

// Marks with the given nodes set.
std::vector<std::uint8_t> marks(const GenealogyMatrix& m, const std::vector<int>& marked) {
  std::vector<std::uint8_t> z(static_cast<std::size_t>(m.rows()), 0);
  for (int v : marked) z[static_cast<std::size_t>(v)] = 1;
  return z;
}

// Five chromosomes: 5 = (0, 1), 6 = (5, 2), 7 = (3, 4), root 8 = (6, 7).
GenealogyMatrix five_leaves() { return genealogy(5, {{0, 1}, {5, 2}, {3, 4}, {6, 7}}); }

TEST(LineageTally, NearestMarkedAncestorOrSelf) {
  const GenealogyMatrix m = five_leaves();
  std::vector<int> lineage;
  nearest_marked(m, kNoMarks, lineage);
  EXPECT_EQ(lineage, std::vector<int>(9, -1)) << "without marks everything descends from the main founder";
  // 6 marked above 5 and 2, both marked: each holds itself and what lies below it.
  nearest_marked(m, marks(m, {2, 5, 6}), lineage);
  EXPECT_EQ(lineage, (std::vector<int>{5, 5, 2, -1, -1, 5, 6, -1, -1}));
  nearest_marked(m, marks(m, {7, 3}), lineage);
  EXPECT_EQ(lineage, (std::vector<int>{-1, -1, -1, 3, 7, -1, -1, 7, -1}));
}

TEST(LineageTally, CountsTheFurtherLineagesThatHoldChromosomes) {
  const GenealogyMatrix m = five_leaves();
  struct Case {
    std::vector<int> marked;
    int singles;
    int clades;
    const char* what;
  };
  const Case cases[] = {
      {{}, 0, 0, "no mark"},
      {{2}, 1, 0, "a marked chromosome is a single"},
      {{5}, 0, 1, "a marked ancestor of two chromosomes is a clade"},
      {{6}, 0, 1, "a clade of three"},
      {{7, 3}, 2, 0, "a marked ancestor left with one chromosome of its own is a single"},
      {{2, 5, 6}, 1, 1, "a marked ancestor whose chromosomes all lie under further marks holds none"},
      {{0, 1, 2, 3, 4}, 5, 0, "every chromosome on its own"},
      {{0, 1, 5}, 2, 0, "the same for a clade"},
  };
  for (const Case& c : cases) {
    const LineageCount count = count_lineages(m, marks(m, c.marked));
    EXPECT_EQ(count.singles, c.singles) << c.what;
    EXPECT_EQ(count.clades, c.clades) << c.what;
    EXPECT_EQ(count.total(), c.singles + c.clades) << c.what;
  }
  EXPECT_EQ(count_lineages(m, kNoMarks).total(), 0);
}

TEST(LineageTally, UnitsOfEachKindOfData) {
  ParameterSet p;
  p.nchrom = 6;
  const LineageUnits haplotypes = lineage_units(p);
  EXPECT_EQ(haplotypes.individuals, 6);
  EXPECT_EQ(haplotypes.chromosomes, 1);
  p.genotypes = 1;
  const LineageUnits model0 = lineage_units(p);  // the reader has halved nchrom: one leaf each
  EXPECT_EQ(model0.individuals, 6);
  EXPECT_EQ(model0.chromosomes, 1);
  p.geneticmodel = 1;
  const LineageUnits model1 = lineage_units(p);
  EXPECT_EQ(model1.individuals, 3);
  EXPECT_EQ(model1.chromosomes, 2);
  EXPECT_EQ(model1.rows(), 6);
}

// Three samples of the five-chromosome genealogy whose leaves stand for the units in a
// shuffled order (leaf 0 is unit 4, leaf 1 unit 1, leaf 2 unit 5, leaf 3 unit 2, leaf 4
// unit 3, numbered from 1 as the tables write them):
//   1. marks 2, 5, 6: leaves 0 and 1 a clade, leaf 2 a single (1 single, 1 clade);
//   2. marks 3, 7: leaves 3 and 4 singles (2 singles);
//   3. mark 5: leaves 0 and 1 a clade (1 clade).
// Units 1 and 4 share a lineage in samples 1 and 3; units 2, 3 and 5 descend from the main
// founder in two of the three, units 1 and 4 in one.
TEST(LineageTally, TablesOfHaplotypes) {
  const GenealogyMatrix m = five_leaves();
  const std::vector<int> leaf_unit = {3, 0, 4, 1, 2, -1, -1, -1, -1};
  const LineageUnits units{5, 1};
  LineageTally tally;
  for (const std::vector<int>& marked : {std::vector<int>{2, 5, 6}, {3, 7}, {5}}) {
    tally_lineages(m, marks(m, marked), leaf_unit, units, tally);
  }
  EXPECT_EQ(tally.samples, 3);
  EXPECT_EQ(tally.main_founder, (std::vector<std::int64_t>{1, 2, 2, 1, 2}));
  const std::vector<const LineageTally*> one{&tally};
  EXPECT_EQ(founders_table(one, units),
            "individual\tchromosome\tmain_founder\tsamples\tprobability\n"
            "1\t1\t1\t3\t0.333333\n"
            "2\t1\t2\t3\t0.666667\n"
            "3\t1\t2\t3\t0.666667\n"
            "4\t1\t1\t3\t0.333333\n"
            "5\t1\t2\t3\t0.666667\n");
  // By the number of lineages, then by the singles among them.
  EXPECT_EQ(lineages_table(one),
            "lineages\tsingles\tclades\tsamples\n"
            "1\t0\t1\t1\n"
            "2\t1\t1\t1\n"
            "2\t2\t0\t1\n");
  EXPECT_EQ(pairs_table(one), "unit_a\tunit_b\ttogether\tsamples\n1\t4\t2\t3\n");

  // A second chain of one sample without marks: the tables pool both chains' samples.
  LineageTally other;
  tally_lineages(m, marks(m, {}), leaf_unit, units, other);
  const std::vector<const LineageTally*> both{&tally, &other};
  EXPECT_EQ(founders_table(both, units),
            "individual\tchromosome\tmain_founder\tsamples\tprobability\n"
            "1\t1\t2\t4\t0.5\n"
            "2\t1\t3\t4\t0.75\n"
            "3\t1\t3\t4\t0.75\n"
            "4\t1\t2\t4\t0.5\n"
            "5\t1\t3\t4\t0.75\n");
  EXPECT_EQ(lineages_table(both),
            "lineages\tsingles\tclades\tsamples\n"
            "0\t0\t0\t1\n"
            "1\t0\t1\t1\n"
            "2\t1\t1\t1\n"
            "2\t2\t0\t1\n");
  EXPECT_EQ(pairs_table(both), "unit_a\tunit_b\ttogether\tsamples\n1\t4\t2\t4\n");
}

// Genotypes under genetic model 1: two individuals, leaves 0 and 2 the first's, 1 and 3 the
// second's; 4 = (0, 1), 5 = (2, 3), root 6 = (4, 5). Row 1 of an individual counts the
// samples in which at least one of its chromosomes descends from the main founder, row 2
// those in which both do. Samples:
//   1. mark 0: individual 1 has one chromosome from the main founder, individual 2 both;
//   2. mark 4: one each, and they share lineage 4;
//   3. marks 0 and 2: individual 1 none, individual 2 both; two singles of one individual
//      make no pair;
//   4. marks 4 and 5: none; the two share two lineages, counted once.
TEST(LineageTally, TablesOfGenotypesUnderGeneticModelOne) {
  const GenealogyMatrix m = genealogy(4, {{0, 1}, {2, 3}, {4, 5}});
  const std::vector<int> leaf_unit = {0, 1, 0, 1, -1, -1, -1};
  const LineageUnits units{2, 2};
  LineageTally tally;
  for (const std::vector<int>& marked : {std::vector<int>{0}, {4}, {0, 2}, {4, 5}}) {
    tally_lineages(m, marks(m, marked), leaf_unit, units, tally);
  }
  const std::vector<const LineageTally*> one{&tally};
  EXPECT_EQ(founders_table(one, units),
            "individual\tchromosome\tmain_founder\tsamples\tprobability\n"
            "1\t1\t2\t4\t0.5\n"
            "1\t2\t0\t4\t0\n"
            "2\t1\t3\t4\t0.75\n"
            "2\t2\t2\t4\t0.5\n");
  EXPECT_EQ(lineages_table(one),
            "lineages\tsingles\tclades\tsamples\n"
            "1\t0\t1\t1\n"
            "1\t1\t0\t1\n"
            "2\t0\t2\t1\n"
            "2\t2\t0\t1\n");
  EXPECT_EQ(pairs_table(one), "unit_a\tunit_b\ttogether\tsamples\n1\t2\t2\t4\n");
}

// A run stopped before its first sample: each table is its header line alone.
TEST(LineageTally, TablesWithoutSamplesHoldTheirHeadersOnly) {
  const LineageTally empty;
  for (const std::vector<const LineageTally*>& chains :
       {std::vector<const LineageTally*>{}, std::vector<const LineageTally*>{&empty, &empty}}) {
    EXPECT_EQ(founders_table(chains, LineageUnits{3, 2}), "individual\tchromosome\tmain_founder\tsamples\tprobability\n");
    EXPECT_EQ(lineages_table(chains), "lineages\tsingles\tclades\tsamples\n");
    EXPECT_EQ(pairs_table(chains), "unit_a\tunit_b\ttogether\tsamples\n");
  }
}

}  // namespace
}  // namespace hapfine
