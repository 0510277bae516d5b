// Input files for unit tests: the bundled fixtures, optionally edited.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace hapfine::testing_support {

// A file that cannot be opened yields an empty string, with no failure reported here.
inline std::string fixture_text(const std::string& case_name) {
  std::ifstream in(std::string(HAPFINE_TEST_DATA) + "/e2e/cases/" + case_name + "/input.txt");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the first occurrence of each `from` by its `to`.
inline std::string edited(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
  // Edits run in list order on the text so far, so a later one can match what an earlier one
  // inserted: "1 2" with 1 to 2, then 2 to 3, gives "3 2".
  for (const auto& [from, to] : edits) {
    const auto at = text.find(from);
    if (at == std::string::npos) {
      // Fails the test without stopping it; otherwise a mistyped edit would let it run on the
      // unedited fixture unnoticed.
      ADD_FAILURE() << "fixture text not found: " << from;
      continue;
    }
    text.replace(at, from.size(), to);
  }
  return text;
}

inline std::string haplotype_example(const std::vector<std::pair<std::string, std::string>>& edits = {}) {
  return edited(fixture_text("example_haplotypes"), edits);
}

inline std::string genotype_example(const std::vector<std::pair<std::string, std::string>>& edits = {}) {
  return edited(fixture_text("genotypes_model0"), edits);
}

}  // namespace hapfine::testing_support
