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

// The labels that hapfine-prepare and hapfine-simulate write, with or without their notes,
// spell their own items; else the reader would take each for a misplaced label.
TEST(LabelOfLine, KnowsEveryLabelTheWritersWrite) {
  for (const InputItemText& row : kInputItems) {
    // The markers' positions have no label line: the line that announces the annotation file
    // names no item.
    if (row.item == InputItem::kMarkerPositions) continue;
    EXPECT_EQ(label_of_line(row.written), row.message) << row.written;
    EXPECT_EQ(label_of_line(written_label(row.item, "a note")), row.message) << row.written;
  }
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

// A number ends at white space (a lone CR is white space too) or the end of the text, or at
// a character the caller names: "2O000" is not 2, nor "1-2" the 1 of a genotype.
TEST(ScannerNumbers, EndAtWhiteSpaceOrWhereTheCallerSays) {
  struct Case {
    std::string text;
    std::string also_ends;
    ReadOutcome as_int;
    ReadOutcome as_double;
  };
  const ReadOutcome ok = ReadOutcome::kOk;
  const ReadOutcome bad = ReadOutcome::kMalformed;
  for (const Case& c : {Case{"12 x", "", ok, ok}, Case{"12\tx", "", ok, ok}, Case{"12\r\n", "", ok, ok},
                        Case{"12\rx", "", ok, ok}, Case{"12", "", ok, ok}, Case{"2O000", "", bad, bad},
                        Case{"500o", "", bad, bad}, Case{"12,3", "", bad, bad}, Case{"12,3", ",/\\", ok, ok},
                        Case{"1-2", ",/\\", bad, bad}, Case{"-1/2", ",/\\", ok, ok}, Case{"1.5 ", "", bad, ok},
                        Case{"2e ", "", bad, bad}, Case{"0.5;", "", bad, bad}, Case{"1e-3", "", bad, ok}}) {
    Scanner ints(c.text);
    Scanner doubles(c.text);
    int i = 0;
    double d = 0;
    EXPECT_EQ(ints.read_int(i, c.also_ends), c.as_int) << c.text;
    EXPECT_EQ(doubles.read_double(d, c.also_ends), c.as_double) << c.text;
    // A refused number leaves the scanner where it began, for the diagnostic to name it.
    if (c.as_int == bad) {
      EXPECT_EQ(ints.position(), 0u) << c.text;
    }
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
