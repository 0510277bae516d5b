// The hand-made result files of tests/e2e/report_fixtures, loaded for unit tests under the
// plain name "input.txt" so that messages read as they do for a user.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/marker_table.h"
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

// A marker table for the map of the fixtures two_chains and one_chain (0, 0.005, 0.01, 0.02
// and 0.03 Morgans): chr7 from 117 Mb on at 1 cM per 100 kb, so that a position of m Morgans
// lies at 117,000,000 + 10,000,000 m bp; the markers named rs1 to rs5.
inline std::vector<MarkerRow> fixture_marker_rows(const std::string& chrom = "chr7") {
  const double map[] = {0, 0.005, 0.01, 0.02, 0.03};
  std::vector<MarkerRow> rows;
  for (int i = 0; i < 5; ++i) {
    rows.push_back({i + 1,
                    "rs" + std::to_string(i + 1),
                    chrom,
                    117000000 + static_cast<long long>(map[i] * 1e7 + 0.5),
                    map[i],
                    {"A", "G"}});
  }
  return rows;
}

// A fixture run with that table beside it.
inline RunResults fixture_results_with_markers(const std::string& run, const std::string& chrom = "chr7") {
  RunResults r = fixture_results(run);
  use_marker_table(fixture_marker_rows(chrom), "input.txt.markers.tsv", r);
  return r;
}

}  // namespace hapfine::report::testing
