// Lines, fields and numbers as the result-file parsers see them.
#include "report/text_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace hapfine::report {
namespace {

TEST(ReportTextFields, SplitsLinesAndMarksAnUnfinishedLastLine) {
  const auto lines = split_lines("a b \r\n\nlast");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "a b ");
  EXPECT_EQ(lines[0].number, 1);
  EXPECT_TRUE(lines[0].terminated);
  EXPECT_EQ(lines[1].text, "");
  EXPECT_EQ(lines[2].text, "last");
  EXPECT_EQ(lines[2].number, 3);
  EXPECT_FALSE(lines[2].terminated);
  EXPECT_TRUE(split_lines("").empty());
  // A final newline ends its line and does not begin an empty one.
  EXPECT_EQ(split_lines("x\n").size(), 1u);
}

TEST(ReportTextFields, SplitsFieldsOnBlanksAndTabs) {
  const auto fields = split_fields("  0.5\t12  1 ");
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0], "0.5");
  EXPECT_EQ(fields[1], "12");
  EXPECT_EQ(fields[2], "1");
  // Runs of blanks and tabs separate fields without making empty ones, so a line of nothing else
  // has no fields.
  EXPECT_TRUE(split_fields(" \t ").empty());
  EXPECT_TRUE(is_blank("  "));
  EXPECT_FALSE(is_blank(" 0 "));
}

struct NumberCase {
  const char* field;
  bool ok;
  double value;  // NaN: expect a NaN
};

TEST(ReportTextFields, ReadsNumbersAsTheProgramWritesThem) {
  const double inf = std::numeric_limits<double>::infinity();
  // Numbers too large or too small for a double are accepted as infinity and 0. Hexadecimal, a
  // leading plus and trailing characters are refused.
  const NumberCase cases[] = {
      {"0.25", true, 0.25}, {"-3", true, -3},    {"1e+08", true, 1e8}, {"1.5e-05", true, 1.5e-5},
      {"nan", true, NAN},   {"-nan", true, NAN}, {"inf", true, inf},   {"-inf", true, -inf},
      {"1e999", true, inf}, {"1e-999", true, 0}, {"", false, 0},       {"abc", false, 0},
      {"1.2.3", false, 0},  {"0x10", false, 0},  {"12a", false, 0},    {"+1", false, 0},
  };
  for (const auto& c : cases) {
    // No case expects -1, so a parse that reports success without storing a value is caught.
    double v = -1;
    EXPECT_EQ(parse_number(c.field, v), c.ok) << c.field;
    if (!c.ok) continue;
    // NaN is unequal even to itself, so EXPECT_EQ can't check it.
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(v)) << c.field;
    else
      EXPECT_EQ(v, c.value) << c.field;
  }
}

TEST(ReportTextFields, ReadsWholeNumbersOnly) {
  long long v = 0;
  EXPECT_TRUE(parse_integer("240", v));
  EXPECT_EQ(v, 240);
  EXPECT_TRUE(parse_integer("-7", v));
  EXPECT_EQ(v, -7);
  // The twenty nines exceed the range of long long and must be refused, not clamped. The trailing
  // blank in "3 " is refused too, so a field has to be split off first.
  for (const char* bad : {"", "1.0", "1e3", "x", "99999999999999999999", "3 "}) {
    EXPECT_FALSE(parse_integer(bad, v)) << bad;
  }
}

TEST(ReportTextFields, FormatsMessagesWithFileAndLine) {
  EXPECT_EQ(at_line("input.txt.sig", 4, field_count_message(4, 3)), "input.txt.sig line 4: expected 4 fields, found 3");
  // One expected field takes the singular.
  EXPECT_EQ(field_count_message(1, 2), "expected 1 field, found 2");
  const Status s = line_error("runs/input.txt.dat", 12, "iteration 3 does not follow 5");
  EXPECT_EQ(s.exit_status(), 1);
  EXPECT_EQ(s.text(), "runs/input.txt.dat line 12: iteration 3 does not follow 5\n");
  // The same error has two forms: a sentence ending in a newline, and a file:line: prefix without
  // one.
  EXPECT_EQ(s.diagnostic(), "runs/input.txt.dat:12: iteration 3 does not follow 5");
}

}  // namespace
}  // namespace hapfine::report
