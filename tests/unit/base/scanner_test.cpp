// The scanner's view of lines: CR-LF read as LF, and offsets turned into line numbers and
// line texts for diagnostics.
#include "base/scanner.h"

#include <gtest/gtest.h>

namespace hapfine {
namespace {

TEST(Scanner, CrLfReadsAsLf) {
  Scanner in("Label\r\n12\r\n\r\n3.5\rx\r\n");
  // The count is the length of "Label" alone: neither the CR nor the LF is in it.
  EXPECT_EQ(in.skip_line(), 5u);
  int i = 0;
  ASSERT_EQ(in.read_int(i), ReadOutcome::kOk);
  EXPECT_EQ(i, 12);
  EXPECT_EQ(in.get(), '\n');
  double d = 0;
  // The get above took only the LF after 12, so this read has to pass over an empty CR-LF line
  // before it meets 3.5.
  ASSERT_EQ(in.read_double(d), ReadOutcome::kOk);
  EXPECT_EQ(d, 3.5);
  EXPECT_EQ(in.get(), '\r');  // a CR alone is an ordinary character
  EXPECT_EQ(in.get(), 'x');
  EXPECT_EQ(in.get(), '\n');
  EXPECT_TRUE(in.at_end());
}

TEST(Scanner, LinesOfOffsets) {
  const Scanner in("first line\n  second  \n\n42 x\n");
  struct Case {
    std::size_t offset;
    std::size_t line;
    std::string text;
    std::string word;
  };
  for (const Case& c :
       {Case{0, 1, "first line", "first"}, Case{10, 1, "first line", ""}, Case{13, 2, "second", "second"},
        Case{22, 3, "", ""}, Case{23, 4, "42 x", "42"}, Case{26, 4, "42 x", "x"}}) {
    EXPECT_EQ(in.line_of(c.offset), c.line) << c.offset;
    EXPECT_EQ(in.line_text(c.offset), c.text) << c.offset;
    EXPECT_EQ(in.word_at(c.offset), c.word) << c.offset;
  }
  // The LF at the end of the text starts no fifth line.
  EXPECT_EQ(in.last_line(), 4u);
}

TEST(Scanner, RemembersWhereTheLastNumberBegan) {
  Scanner in("  7\n   -2.5 z");
  int i = 0;
  double d = 0;
  ASSERT_EQ(in.read_int(i), ReadOutcome::kOk);
  EXPECT_EQ(in.last_number_start(), 2u);
  ASSERT_EQ(in.read_double(d), ReadOutcome::kOk);
  EXPECT_EQ(in.last_number_start(), 7u);
  // A failed read keeps the earlier start, 7, though the z stands at offset 12.
  EXPECT_EQ(in.read_double(d), ReadOutcome::kMalformed);
  EXPECT_EQ(in.last_number_start(), 7u);
}

}  // namespace
}  // namespace hapfine
