// The annotation reader: locations, merging, the segment entries and "exons.txt".
#include "input/annotation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace hapfine {
namespace {

// Feeds annotation text to the parser and compares the resulting segment entries, printed as
// "exons.txt", with the expected text. The parser collects the mRNA locations, merges those that
// overlap and turns them into alternating entries, where e opens an exon, i the gap inside a
// feature and n the stretch outside. Further tests cover refused texts, the table's limit and the
// reader that works on real files.
struct AnnotationCase {
  std::string name;
  std::string text;
  std::string exons;  // the text of "exons.txt" with marker 1 at base 1
};

class Annotation : public testing::TestWithParam<AnnotationCase> {};

TEST_P(Annotation, EntriesAndExonsFile) {
  std::vector<SegmentEntry> entries;
  int count = 0;
  const Status status = parse_annotation(GetParam().text, "seq.gb", 1, entries, count);
  // A refused text would leave nothing meaningful to compare, so the test stops here.
  ASSERT_TRUE(status.is_ok()) << status.text();
  EXPECT_EQ(exons_text(entries), GetParam().exons);
  // The count is one more than the number of merged exons: two exons give count 3 and five
  // entries, and no mRNA gives count 1 and the single entry "0 n".
  EXPECT_EQ(static_cast<int>(entries.size()), 2 * count - 1);
}

// A base counts as 1e-8, measured from marker 1. Exon 100..200 starts at 99 bases, 9.9e-07, and
// ends after its last base at 200 bases, 2e-06. An exon starting at 200 therefore overlaps it and
// merges, while one starting at 201 begins exactly at 2e-06 and leaves an i entry of zero length.
INSTANTIATE_TEST_SUITE_P(
    Features, Annotation,
    testing::Values(
        AnnotationCase{"join", "  mRNA   join(100..200,300..400)\n   /gene=\"A\"\n",
                       "0 n\n9.9e-07 e\n2e-06 i\n2.99e-06 e\n4e-06 n\n"},
        AnnotationCase{"join_across_tokens", "mRNA join(100..200,\n                     300..400)\n/gene=\"A\"\n",
                       "0 n\n9.9e-07 e\n2e-06 i\n2.99e-06 e\n4e-06 n\n"},
        AnnotationCase{"complement_with_partial_ends", "mRNA complement(<1..>50) /gene=\"B\"", "0 n\n0 e\n5e-07 n\n"},
        AnnotationCase{"overlapping_features_merge", "mRNA 100..200 /gene=\"A\" mRNA 150..300 /gene=\"A\"",
                       "0 n\n9.9e-07 e\n3e-06 n\n"},
        AnnotationCase{"touching_exons_merge", "mRNA join(100..200,200..300) /gene=\"A\"", "0 n\n9.9e-07 e\n3e-06 n\n"},
        AnnotationCase{"adjacent_exons_stay_apart", "mRNA join(100..200,201..300) /gene=\"A\"",
                       "0 n\n9.9e-07 e\n2e-06 i\n2e-06 e\n3e-06 n\n"},
        AnnotationCase{"repeated_feature_counted_once", "mRNA 100..200 /gene mRNA 100..200 /gene", "0 n\n9.9e-07 e\n2e-06 n\n"},
        AnnotationCase{"no_mrna", "gene 1..500 /gene=\"A\" CDS 10..20", "0 n\n"}),
    [](const testing::TestParamInfo<AnnotationCase>& p) { return p.param.name; });

// Every refusal must name the file and exit with 1. The position of 201 digits is refused for its
// length, the one of 11 digits for exceeding the range of a 32-bit int.
TEST(Annotation, RefusesWhatItCannotRead) {
  struct Case {
    std::string text, message;
  };
  for (const Case& c : {
           Case{"mRNA join(1..2,.) /gene", "holds a location that is not made of positions: \" 1 2 . \"."},
           Case{"mRNA join(1..2x) /gene", "holds a location that is not made of positions: \" 1 2x \"."},
           Case{"mRNA join(1..2,3..4)", "ends inside an mRNA feature without a /gene qualifier."},
           Case{"mRNA join(1..2,3) /gene", "holds an exon start without an end."},
           Case{"mRNA 1.." + std::string(201, '7') + " /gene", "holds a position of more than 200 digits."},
           Case{"mRNA 1..99999999999 /gene", "holds a position beyond 2147483647: 99999999999."},
       }) {
    std::vector<SegmentEntry> entries;
    int count = 0;
    const Status status = parse_annotation(c.text, "seq.gb", 1, entries, count);
    EXPECT_EQ(status.text(), "The sequence file seq.gb " + c.message + "\n") << c.text;
    EXPECT_EQ(status.exit_status(), 1);
  }
}

TEST(Annotation, MoreEntriesThanTheTableTakes) {
  std::string text;
  // The exons 1..5, 11..15 and so on never touch, so none merge. 5000 of them need 2 * 5000 + 1 =
  // 10001 entries, just one beyond the limit.
  for (int k = 0; k < 5000; ++k) text += "mRNA " + std::to_string(10 * k + 1) + ".." + std::to_string(10 * k + 5) + " /gene\n";
  std::vector<SegmentEntry> entries;
  int count = 0;
  EXPECT_EQ(parse_annotation(text, "big", 1, entries, count).text(),
            "The sequence file big holds more exons than the segment table takes (10000 entries).\n");
}

TEST(Annotation, ReadseqWritesExonsFileAndReportsAMissingFile) {
  const auto previous = std::filesystem::current_path();
  const auto dir = std::filesystem::temp_directory_path() / ("hapfine-exons-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // readseq writes "exons.txt" to the working directory, so the test moves to a directory of its
  // own, named by process id.
  std::filesystem::current_path(dir);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before readseq opens it.
  std::ofstream("seq.gb") << "mRNA join(100..200,300..400)\n/gene=\"A\"\n";
  std::vector<SegmentEntry> entries;
  int count = 0;
  EXPECT_TRUE(readseq(entries, count, "seq.gb", 1).is_ok());
  std::ifstream written("exons.txt");
  std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "0 n\n9.9e-07 e\n2e-06 i\n2.99e-06 e\n4e-06 n\n");
  const Status missing = readseq(entries, count, "absent.gb", 1);
  EXPECT_EQ(missing.text(), "Couldn't open sequence file absent.gb\nCheck spelling\n");
  EXPECT_EQ(missing.exit_status(), 1);
  // The old directory is restored before the temporary one is removed. The checks above are
  // EXPECT, not ASSERT, so a failed one still reaches this cleanup.
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hapfine
