// The table of input items.
#include "base/input_items.h"

namespace hapfine {

namespace {

// Checks the item table's order at compile time and composes label lines from its rows.
constexpr bool rows_in_item_order() {
  for (std::size_t k = 0; k < kInputItems.size(); ++k) {
    if (static_cast<std::size_t>(kInputItems[k].item) != k) return false;
  }
  return true;
}
// input_item uses the enumerator as an index, so a misplaced row would silently give another
// item's label.
static_assert(rows_in_item_order(), "kInputItems must hold one row per item, in the order of InputItem");

}  // namespace

std::string written_label(InputItem item, std::string_view note) {
  std::string line(input_item(item).written);
  if (!note.empty()) {
    line += " (";
    line += note;
    line += ')';
  }
  return line;
}

}  // namespace hapfine
