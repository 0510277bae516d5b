// The hand-made result files of tests/e2e/report_fixtures, loaded for unit tests under the
// plain name "input.txt" so that messages read as they do for a user.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "report/result_io.h"
#include "report/run_results.h"

namespace hapfine::report::testing {

inline std::string fixture_dir(const std::string& run) {
  return std::string(HAPFINE_TEST_DATA) + "/e2e/report_fixtures/" + run;
}

inline ResultTexts fixture_texts(const std::string& run) {
  ResultTexts on_disk;
  const Status read = read_result_texts(fixture_dir(run) + "/input.txt", on_disk);
  EXPECT_TRUE(read.is_ok()) << read.text();
  ResultTexts texts = result_file_names("input.txt");
  for (const auto member : kResultFiles) {
    (texts.*member).exists = (on_disk.*member).exists;
    (texts.*member).text = (on_disk.*member).text;
  }
  return texts;
}

inline RunResults parsed_results(const ResultTexts& texts) {
  RunResults results;
  const Status status = parse_results("input.txt", texts, results);
  EXPECT_TRUE(status.is_ok()) << status.text();
  return results;
}

inline RunResults fixture_results(const std::string& run) {
  return parsed_results(fixture_texts(run));
}

// Replaces the first occurrence of `from` in `text`.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "text not found: " << from;
    return text;
  }
  return text.replace(at, from.size(), to);
}

}  // namespace hapfine::report::testing
