// The table of input items that the reader and the two writers of input files share.
#include "base/input_items.h"

#include <gtest/gtest.h>

namespace hapfine {
namespace {

int upper_case(char c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// A written label begins with the initial the reader finds it by, so it is found whether the
// reader searches for the initial or expects it as the first character after a list.
TEST(InputItems, EveryWrittenLabelBeginsWithItsInitial) {
  EXPECT_EQ(input_item(InputItem::kGenotypes).initial, '\0');  // line 1, read whole
  for (std::size_t k = 1; k < kInputItems.size(); ++k) {
    const InputItemText& row = kInputItems[k];
    ASSERT_FALSE(row.written.empty()) << row.message;
    EXPECT_EQ(upper_case(row.written.front()), row.initial) << row.written;
  }
}

TEST(InputItems, MessagesKeepTheirOwnSpelling) {
  EXPECT_EQ(input_item(InputItem::kChains).message, "Simulation runs");
  EXPECT_EQ(input_item(InputItem::kChains).written, "# simulation runs");
  EXPECT_EQ(input_item(InputItem::kAlpha).message, "Alpha level for recdist");
  EXPECT_EQ(input_item(InputItem::kAlpha).written, "Alpha level for histogram");
  EXPECT_EQ(input_item(InputItem::kGrowthRate).message, "Population growth rate ");
  EXPECT_EQ(input_item(InputItem::kFlipAll).message, "Flip all Loci");
}

TEST(InputItems, WrittenLabelsCarryTheirNoteInBrackets) {
  EXPECT_EQ(written_label(InputItem::kStar), "Star genealogy");
  EXPECT_EQ(written_label(InputItem::kStar, "0 = no"), "Star genealogy (0 = no)");
  EXPECT_EQ(written_label(InputItem::kPatients, "-1 = missing"), "Patient haplo- or genotypes: (-1 = missing)");
  EXPECT_EQ(initial_of(InputItem::kChains), "#");
}

}  // namespace
}  // namespace hapfine
