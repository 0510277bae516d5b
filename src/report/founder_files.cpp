// Reading the three tables of a founder-lineage run: how often each unit descends from the
// main founder (".founders.tsv"), how many further lineages the samples held (".lineages.tsv")
// and which units shared one (".pairs.tsv"). Each is a header line and tab-separated rows of
// whole numbers, but for the probability column of the first.
#include <cmath>
#include <string>

#include "base/text_output.h"
#include "report/result_files.h"
#include "report/text_fields.h"

namespace hapfine::report {

namespace {

// A probability printed with 6 significant digits lies within half a unit of its last digit.
constexpr double kProbabilityTolerance = 1e-5;

// The fields are views, not copies, so a Row is good only while the characters it was split from
// are alive. The parsers below use their rows within the call that received the text.
struct Row {
  std::vector<std::string_view> fields;
  int line = 0;
};

// Joins the column names with single spaces, so that an error message can quote the header on one
// line without its separators.
std::string header_words(const char* header) {
  std::string words;
  for (const auto field : split_fields(header)) words += (words.empty() ? "" : " ") + std::string(field);
  return words;
}

// The rows after the header, which must name the columns as the program writes them.
Status table_rows(std::string_view text, const std::string& file_name, const char* header, std::vector<Row>& rows) {
  rows.clear();
  bool header_seen = false;
  const std::vector<std::string_view> columns = split_fields(header);
  for (const TextLine& line : split_lines(text)) {
    std::vector<std::string_view> fields = split_fields(line.text);
    // A line without fields is skipped both before and after the header, but since numbers come
    // from the line itself, later messages still point at the right place.
    if (fields.empty()) continue;
    if (!header_seen) {
      // Compares the whole list, so a missing, extra, renamed or reordered column is refused. The
      // parsers then read columns by position.
      if (fields != columns) {
        return line_error(file_name, line.number, "expected the header line \"" + header_words(header) + "\"");
      }
      header_seen = true;
      continue;
    }
    // count_field and founder_unit index the fields without a bounds check of their own; this test
    // is what keeps those indexes within the row.
    if (fields.size() != columns.size()) {
      return line_error(file_name, line.number, field_count_message(columns.size(), fields.size()));
    }
    rows.push_back({std::move(fields), line.number});
  }
  if (!header_seen) return line_error(file_name, 1, "expected the header line \"" + header_words(header) + "\"");
  return Status::ok();
}

// A whole number of at least `low` in the column named.
Status count_field(const Row& row, std::size_t index, const char* column, long long low, const std::string& file_name,
                   long long& out) {
  // The order matters: `out` is compared with `low` only once the parse has succeeded. With a
  // `low` of 1, the field "0" parses but is still refused.
  if (!parse_integer(row.fields[index], out) || out < low) {
    return line_error(file_name, row.line,
                      std::string(column) + " should be a whole number of at least " + std::to_string(low) +
                          ", found \"" + std::string(row.fields[index]) + "\"");
  }
  return Status::ok();
}

// Every row of a table counts the same samples: those of every chain at every file update.
Status same_samples(long long samples, long long first, const std::string& file_name, int line) {
  if (samples == first) return Status::ok();
  return line_error(file_name, line,
                    "the row counts " + std::to_string(samples) + " samples, the first row " + std::to_string(first) +
                        ": every row counts every sample");
}

// Expects the counts to be checked already: samples is a divisor here, so it must be at least 1.
Status check_probability(const FounderUnit& unit, std::string_view field, const std::string& file_name) {
  // Written as a negated range because every comparison with NaN is false; "below 0 or above 1"
  // would let NaN through.
  if (!(unit.probability >= 0 && unit.probability <= 1)) {
    return line_error(file_name, unit.line,
                      "the probability should be a number from 0 to 1, found \"" + std::string(field) + "\"");
  }
  const double exact = static_cast<double>(unit.main_founder) / static_cast<double>(unit.samples);
  // The tolerance is relative to the exact ratio. For 1 of 3 samples, 0.333333 differs from the
  // ratio by about 3.3e-7, well within the allowed 3.3e-6. With a main_founder of 0 the tolerance
  // is 0 too, so the probability must then be exactly 0.
  if (std::fabs(unit.probability - exact) <= kProbabilityTolerance * exact) return Status::ok();
  return line_error(file_name, unit.line,
                    "the probability " + format_general(unit.probability, 6) + " is not main_founder " +
                        std::to_string(unit.main_founder) + " over samples " + std::to_string(unit.samples));
}

// Reads the columns from left to right, and holds each count to its limits before
// check_probability uses the counts to recompute the last column.
Status founder_unit(const Row& row, const std::string& file_name, FounderUnit& unit) {
  unit.line = row.line;
  HAPFINE_TRY(count_field(row, 0, "individual", 1, file_name, unit.individual));
  HAPFINE_TRY(count_field(row, 1, "chromosome", 1, file_name, unit.chromosome));
  // count_field knows only a lower limit, so the upper one is tested here.
  if (unit.chromosome > 2) {
    return line_error(file_name, row.line, "chromosome should be 1 or 2, found " + std::to_string(unit.chromosome));
  }
  HAPFINE_TRY(count_field(row, 2, "main_founder", 0, file_name, unit.main_founder));
  HAPFINE_TRY(count_field(row, 3, "samples", 1, file_name, unit.samples));
  if (unit.main_founder > unit.samples) {
    return line_error(file_name, row.line,
                      "main_founder " + std::to_string(unit.main_founder) + " is more than the samples, " +
                          std::to_string(unit.samples));
  }
  // Catches text that is no number at all; a number outside 0 to 1 gets the same message from
  // check_probability.
  if (!parse_number(row.fields[4], unit.probability)) {
    return line_error(file_name, row.line,
                      "the probability should be a number from 0 to 1, found \"" + std::string(row.fields[4]) + "\"");
  }
  return check_probability(unit, row.fields[4], file_name);
}

// The total in the first column is redundant: it is read into a local, compared with the total the
// other two columns give, and then dropped.
Status lineage_count(const Row& row, const std::string& file_name, LineageCount& count) {
  count.line = row.line;
  long long lineages = 0;
  HAPFINE_TRY(count_field(row, 0, "lineages", 0, file_name, lineages));
  HAPFINE_TRY(count_field(row, 1, "singles", 0, file_name, count.singles));
  HAPFINE_TRY(count_field(row, 2, "clades", 0, file_name, count.clades));
  HAPFINE_TRY(count_field(row, 3, "samples", 1, file_name, count.samples));
  if (lineages != count.lineages()) {
    return line_error(file_name, row.line,
                      "lineages " + std::to_string(lineages) + " is not singles + clades, " +
                          std::to_string(count.lineages()));
  }
  return Status::ok();
}

// Requiring unit_a to be strictly below unit_b gives each pair one spelling, and rules out a unit
// paired with itself.
Status pair_count(const Row& row, const std::string& file_name, PairCount& pair) {
  pair.line = row.line;
  HAPFINE_TRY(count_field(row, 0, "unit_a", 1, file_name, pair.a));
  HAPFINE_TRY(count_field(row, 1, "unit_b", 1, file_name, pair.b));
  // A pair that was never together has no row, so a count of 0 is an error here, unlike
  // main_founder in the founders table.
  HAPFINE_TRY(count_field(row, 2, "together", 1, file_name, pair.together));
  HAPFINE_TRY(count_field(row, 3, "samples", 1, file_name, pair.samples));
  if (pair.a >= pair.b) {
    return line_error(file_name, row.line,
                      "unit_a " + std::to_string(pair.a) + " should be below unit_b " + std::to_string(pair.b));
  }
  if (pair.together > pair.samples) {
    return line_error(file_name, row.line,
                      "together " + std::to_string(pair.together) + " is more than the samples, " +
                          std::to_string(pair.samples));
  }
  return Status::ok();
}

std::string unit_text(long long individual, long long chromosome) {
  return "individual " + std::to_string(individual) + " chromosome " + std::to_string(chromosome);
}

}  // namespace

// Rows are appended as they pass, so after an error `out` holds those before the faulty one.
// Callers must look at the Status before using it.
Status parse_founders_table(std::string_view text, const std::string& file_name, std::vector<FounderUnit>& out) {
  out.clear();
  std::vector<Row> rows;
  HAPFINE_TRY(table_rows(text, file_name, kFoundersHeader, rows));
  for (const Row& row : rows) {
    FounderUnit unit;
    HAPFINE_TRY(founder_unit(row, file_name, unit));
    if (!out.empty()) {
      // Comparing with the first row is enough to hold the whole table to one sample count, since
      // each row passes this test before it is added.
      HAPFINE_TRY(same_samples(unit.samples, out.front().samples, file_name, row.line));
      const FounderUnit& last = out.back();
      // The order must rise strictly by individual, then chromosome. After 3/1, both 3/2 and 5/1
      // pass, as gaps are allowed; after 3/2, a second 3/2 or a 3/1 is refused.
      if (unit.individual < last.individual || (unit.individual == last.individual && unit.chromosome <= last.chromosome)) {
        return line_error(file_name, row.line,
                          unit_text(unit.individual, unit.chromosome) + " comes after " +
                              unit_text(last.individual, last.chromosome) + ": the units are in input order");
      }
    }
    out.push_back(unit);
  }
  return Status::ok();
}

// Has no same_samples check, because here samples is how often one combination of singles and
// clades occurred, which differs from row to row.
Status parse_lineages_table(std::string_view text, const std::string& file_name, std::vector<LineageCount>& out) {
  out.clear();
  std::vector<Row> rows;
  HAPFINE_TRY(table_rows(text, file_name, kLineagesHeader, rows));
  for (const Row& row : rows) {
    LineageCount count;
    HAPFINE_TRY(lineage_count(row, file_name, count));
    if (!out.empty()) {
      const LineageCount& last = out.back();
      // Among rows with the same total, singles must rise strictly, so no combination can appear
      // twice. A row of 1 single and 2 clades may follow one of 0 and 3, but not the reverse.
      if (count.lineages() < last.lineages() || (count.lineages() == last.lineages() && count.singles <= last.singles)) {
        return line_error(file_name, row.line,
                          "the row of " + std::to_string(count.singles) + " singles and " +
                              std::to_string(count.clades) + " clades comes after the one of " +
                              std::to_string(last.singles) + " and " + std::to_string(last.clades) +
                              ": the rows are ordered by lineages, then singles, each once");
      }
    }
    out.push_back(count);
  }
  return Status::ok();
}

// Works as parse_founders_table does, with the same sample count in each row and with the rows
// accepted so far left in `out` after an error.
Status parse_pairs_table(std::string_view text, const std::string& file_name, std::vector<PairCount>& out) {
  out.clear();
  std::vector<Row> rows;
  HAPFINE_TRY(table_rows(text, file_name, kPairsHeader, rows));
  for (const Row& row : rows) {
    PairCount pair;
    HAPFINE_TRY(pair_count(row, file_name, pair));
    if (!out.empty()) {
      HAPFINE_TRY(same_samples(pair.samples, out.front().samples, file_name, row.line));
      const PairCount& last = out.back();
      // After the pair 1 7, the pairs 1 8 and 2 3 pass, while 1 4 or another 1 7 is refused.
      if (pair.a < last.a || (pair.a == last.a && pair.b <= last.b)) {
        return line_error(file_name, row.line,
                          "the pair " + std::to_string(pair.a) + " " + std::to_string(pair.b) + " comes after " +
                              std::to_string(last.a) + " " + std::to_string(last.b) +
                              ": the pairs are ordered by unit_a, then unit_b, each once");
      }
    }
    out.push_back(pair);
  }
  return Status::ok();
}

}  // namespace hapfine::report
