// Which item a label line spells, and the diagnostics of values that can't be read.
#include "input/item_reader.h"

#include <gtest/gtest.h>

#include "input/reader.h"

namespace hapfine {
namespace {

namespace L = labels;

TEST(LabelOfLine, KnowsTheLabelsAsTheExamplesSpellThem) {
  struct Case {
    std::string line;
    std::string_view label;
  };
  for (const Case& c : {Case{"# simulation runs", L::kChains}, Case{"Alpha level for histogram", L::kAlpha},
                        Case{"Mutation age", L::kMutationAge}, Case{"Mutation age boundaries", L::kAgeBoundaries},
                        Case{"Iterate ancestral state, mutation age, mutation location, allele freq", L::kIterate},
                        Case{"Iterations", L::kIterations}, Case{"Flip all loci", L::kFlipAll},
                        Case{"Data as genotypes (0 = haplotypes, 1 = genotypes)", L::kGenotypes}, Case{"10 500", {}},
                        Case{"0 for haplotypes", {}}, Case{"", {}}}) {
    EXPECT_EQ(label_of_line(c.line), c.label) << c.line;
  }
  EXPECT_EQ(next_label(L::kAgeBoundaries), L::kStar);
  EXPECT_EQ(next_label(L::kMarkerPositions), std::string_view());
}

TEST(ItemReader, UnreadableValuesSayWhatStoodThere) {
  struct Case {
    std::string text;
    bool list;
    std::string diagnostic;
  };
  for (const Case& c :
       {Case{"x\n\n  fast\n", false, "run.txt:3: found \"fast\", expected a number for \"Mutation age\""},
        Case{"1 2\nLoci for the root\n1 1\n", true,
             "run.txt:2: found \"Loci for the root\", expected the label \"Star genealogy\""},
        Case{"1 2\nLimits\n", true, "run.txt:2: found \"Limits\", expected a number or the label \"Star genealogy\""},
        Case{"1 2\n\n", true,
             "run.txt:1: found the end of the file, expected a number for \"Mutation age boundaries\""}}) {
    Scanner in(c.text);
    ItemReader reader(in, "run.txt");
    Status status;
    if (c.list) {
      std::vector<double> values;
      status = reader.list(L::kAgeBoundaries, "S", values, [](double, std::size_t) { return Status::ok(); });
    } else {
      in.skip_line();
      double v = 0;
      status = reader.value(L::kMutationAge, v);
    }
    ASSERT_FALSE(status.is_ok()) << c.text;
    EXPECT_EQ(status.diagnostic(), c.diagnostic) << c.text;
  }
}

// A label search that lands on the line of another item's label is the first thing named,
// whatever fails later.
TEST(ItemReader, ALabelFoundOnAnotherItemsLineIsNamedFirst) {
  Scanner in("Data as genotypes\n0\nRead old file\n0\n");
  ItemReader reader(in, "run.txt");
  in.skip_line();
  int v = 0;
  ASSERT_TRUE(reader.value(L::kGenotypes, v).is_ok());
  ASSERT_TRUE(reader.label('R', L::kGeneticModel).is_ok());  // the label "Genetic model" was deleted
  const Status later = reader.located(Status::error(kExitFailure, "\"Genetic model\" should be 0 or 1."));
  EXPECT_EQ(later.text(), "\"Genetic model\" should be 0 or 1.\n");
  EXPECT_EQ(later.diagnostic(), "run.txt:3: found \"Read old file\", expected the label \"Genetic model\"");
}

}  // namespace
}  // namespace hapfine
