// Case and control lists: plain name files and PLINK phenotype files.
#include "prepare/sample_lists.h"

#include <gtest/gtest.h>

namespace hapfine::prepare {
namespace {

// Gives name lists and phenotype files to the parsers as strings, so no file is needed and the
// path serves only for the messages and for each sample's where. The helper reduces a list to its
// names, which lets one comparison check both membership and order; where and alternative are
// checked apart. Parsing sorts samples into cases and controls, and check_distinct then looks
// across both lists for repeats.
std::vector<std::string> names_of(const std::vector<SampleName>& v) {
  std::vector<std::string> out;
  for (const auto& s : v) out.push_back(s.name);
  return out;
}

TEST(PrepareSampleLists, NameListSkipsBlankAndCommentLines) {
  std::vector<SampleName> names;
  // Space around a name and the carriage return are trimmed, but the space inside "B 2" is part of
  // the name. The last line counts without a line end.
  ASSERT_TRUE(parse_name_list("cases.txt", "# cases\nA1\n\n  B 2  \r\nC3", names).is_ok());
  EXPECT_EQ(names_of(names), (std::vector<std::string>{"A1", "B 2", "C3"}));
  EXPECT_EQ(names[1].where, "cases.txt line 4");
  EXPECT_EQ(parse_name_list("cases.txt", "\n# none\n", names).text(), "cases.txt: no sample names\n");
}

TEST(PrepareSampleLists, PlinkPhenotypeLayouts) {
  SampleLists lists;
  // Without a header: two columns, FID IID PHENO and a .fam line; 0, -9 and NA are missing.
  const char* text =
      "# a comment\n"
      "s1 2\n"
      "s2 1\n"
      "fam3 s3 2\n"
      "s4 s4 1\n"
      "0 s5 1\n"
      "fam6 s6 0 0 1 2\n"
      "s7 -9\n"
      "s8 0\n"
      "s9 NA\n";
  // The number of columns on each line picks the layout, so one file may mix them. In the .fam
  // line the sixth column, 2, makes s6 a case, and the 1 before it is not read as the phenotype.
  ASSERT_TRUE(parse_pheno("p.txt", text, lists).is_ok());
  EXPECT_EQ(names_of(lists.cases), (std::vector<std::string>{"s1", "s3", "s6"}));
  EXPECT_EQ(names_of(lists.controls), (std::vector<std::string>{"s2", "s4", "s5"}));
  // plink2 --export vcf names a sample FID_IID unless every family ID is 0.
  EXPECT_EQ(lists.cases[1].alternative, "fam3_s3");
  // A family ID equal to the sample's own name still gives an alternative.
  EXPECT_EQ(lists.controls[1].alternative, "s4_s4");
  EXPECT_EQ(lists.controls[2].alternative, "");
  EXPECT_EQ(lists.cases[2].where, "p.txt line 7");
}

TEST(PrepareSampleLists, Plink2HeaderNamesTheColumns) {
  SampleLists lists;
  // A .psam: the phenotype is PHENO1, not the last column; FID 0 gives no alternative name.
  ASSERT_TRUE(parse_pheno("p.psam", "#FID\tIID\tSEX\tPHENO1\tAGE\nf1\ta\t1\t2\t40\n0\tb\t2\t1\t41\n", lists).is_ok());
  EXPECT_EQ(names_of(lists.cases), (std::vector<std::string>{"a"}));
  EXPECT_EQ(lists.cases[0].alternative, "f1_a");
  EXPECT_EQ(names_of(lists.controls), (std::vector<std::string>{"b"}));
  EXPECT_EQ(lists.controls[0].alternative, "");
  ASSERT_TRUE(parse_pheno("p.txt", "#IID SEX PHENO1\na 1 1\nb 2 2\n", lists).is_ok());
  // The same lists were filled by the call above; "a" is gone, so parsing replaces them and does
  // not add to them.
  EXPECT_EQ(names_of(lists.cases), (std::vector<std::string>{"b"}));
  // Once a header is read, it fixes the number of columns for every row.
  EXPECT_EQ(parse_pheno("p.psam", "#IID SEX PHENO1\na 1\n", lists).text(),
            "p.psam line 2: expected 3 columns as in the header, found 2\n");
  EXPECT_EQ(parse_pheno("p.txt", "#FID X\n", lists).text(),
            "p.txt line 1: a header line should name an IID and a phenotype column\n");
}

TEST(PrepareSampleLists, PhenotypeErrors) {
  SampleLists lists;
  EXPECT_EQ(parse_pheno("p.txt", "s1 2\ns2 3\n", lists).text(),
            "p.txt line 2: phenotype \"3\" should be 2 (case), 1 (control), 0 or -9 (missing)\n");
  EXPECT_EQ(parse_pheno("p.txt", "s1 2\na b c d\n", lists).text(),
            "p.txt line 2: expected NAME PHENO, FID IID PHENO or the six columns of a .fam file; found 4 columns\n");
  // Every row is valid here, but both groups have to be present.
  EXPECT_EQ(parse_pheno("p.txt", "s1 1\n", lists).text(), "p.txt: no cases (phenotype 2)\n");
  EXPECT_EQ(parse_pheno("p.txt", "s1 2\n", lists).text(), "p.txt: no controls (phenotype 1)\n");
}

TEST(PrepareSampleLists, ASampleListedTwiceIsAnError) {
  SampleLists lists;
  lists.cases = {{"a", "", "cases.txt line 1"}, {"b", "", "cases.txt line 2"}};
  lists.controls = {{"c", "", "controls.txt line 1"}};
  EXPECT_TRUE(check_distinct(lists).is_ok());
  lists.controls.push_back({"b", "", "controls.txt line 2"});
  // The error points at the later entry and names the earlier one in brackets, even when they are
  // in different lists.
  EXPECT_EQ(check_distinct(lists).text(), "controls.txt line 2: sample b is already listed (cases.txt line 2)\n");
}

}  // namespace
}  // namespace hapfine::prepare
