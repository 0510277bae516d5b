// Reading the haplotype tallies: the population tally with shares (".hpf"), the final
// genealogy's haplotypes (".hap") and the per-individual tallies (".hin").
#include <string>

#include "report/result_files.h"
#include "report/text_fields.h"

namespace hapfine::report {

namespace {

// Turns the text of three tally formats into rows of count, share and alleles. Each line is split
// into fields, which parse_row checks and stores; a RowShape and a starting index tell it what
// comes before the alleles. The plain tallies skip empty lines, while in the per-individual form
// an empty line ends a block. One allele count is passed by reference from row to row, so a whole
// text must agree on it.
Status error_at(const std::string& file_name, int line, const std::string& what) {
  return line_error(file_name, line, what);
}

// `leading` includes the share: {2, true} is count and share, {1, false} the count alone. The
// members must agree, since the share is read from the field after the count.
struct RowShape {
  std::size_t leading = 0;  // fields before the alleles: count (and share)
  bool has_share = false;
};

// Reads "count [share] allele..." from fields[first...]; every row of a file carries the
// same number of alleles, which `allele_count` fixes at the first row.
Status parse_row(const std::vector<std::string_view>& fields, std::size_t first, const RowShape& shape,
                 const std::string& file_name, int line, std::size_t& allele_count, HaplotypeCount& row) {
  // The extra 1 demands at least one allele; it also keeps the subtraction below from wrapping
  // around.
  if (fields.size() < first + shape.leading + 1) {
    return error_at(file_name, line, "expected at least " + std::to_string(first + shape.leading + 1) + " fields");
  }
  if (!parse_integer(fields[first], row.count) || row.count < 1) {
    return error_at(file_name, line, "the count should be a whole number of at least 1");
  }
  // The negated range test also refuses NaN, which parse_number accepts but which fails both
  // comparisons.
  if (shape.has_share && (!parse_number(fields[first + 1], row.share) || !(row.share >= 0 && row.share <= 1))) {
    return error_at(file_name, line, "the share should be a number from 0 to 1");
  }
  const std::size_t alleles = fields.size() - first - shape.leading;
  // Zero can stand for "no row yet" because a row has at least one allele. Fields "1 3 0.25 7 9"
  // with first 1 and leading 2 give 5 - 1 - 2 = 2 alleles.
  if (allele_count == 0) allele_count = alleles;
  if (alleles != allele_count) {
    return error_at(
        file_name, line,
        "expected " + std::to_string(allele_count) + " alleles as on the first line, found " + std::to_string(alleles));
  }
  row.alleles.assign(alleles, 0);
  for (std::size_t i = 0; i < alleles; ++i) {
    if (!parse_integer(fields[first + shape.leading + i], row.alleles[i])) {
      return error_at(file_name, line, "allele " + std::to_string(i + 1) + " should be a whole number");
    }
  }
  return Status::ok();
}

Status parse_tally(std::string_view text, const std::string& file_name, const RowShape& shape, HaplotypeTally& out) {
  out = HaplotypeTally{};
  std::size_t allele_count = 0;
  for (const TextLine& line : split_lines(text)) {
    const std::vector<std::string_view> fields = split_fields(line.text);
    if (fields.empty()) continue;
    HaplotypeCount row;
    HAPFINE_TRY(parse_row(fields, 0, shape, file_name, line.number, allele_count, row));
    out.rows.push_back(std::move(row));
  }
  return Status::ok();
}

// Counts 3 and 1 give shares 0.75 and 0.25. It needs all rows present, so it runs after the whole
// text is parsed.
void share_by_counts(std::vector<HaplotypeCount>& rows) {
  double total = 0;
  for (const auto& row : rows) total += static_cast<double>(row.count);
  for (auto& row : rows) row.share = total > 0 ? static_cast<double>(row.count) / total : 0;
}

}  // namespace

Status parse_population_tally(std::string_view text, const std::string& file_name, HaplotypeTally& out) {
  return parse_tally(text, file_name, RowShape{2, true}, out);
}

Status parse_final_haplotypes(std::string_view text, const std::string& file_name, HaplotypeTally& out) {
  HAPFINE_TRY(parse_tally(text, file_name, RowShape{1, false}, out));
  share_by_counts(out.rows);
  return Status::ok();
}

// Entry i of `out` holds individual i + 1. Two empty lines after individual 1's rows store
// individual 2 without rows, and the next row must then start with 3.
Status parse_individual_tallies(std::string_view text, const std::string& file_name,
                                std::vector<IndividualTally>& out) {
  out.clear();
  std::size_t allele_count = 0;
  IndividualTally current{1, {}};
  bool open = false;  // the current individual's block has lines not yet closed by an empty line
  for (const TextLine& line : split_lines(text)) {
    const std::vector<std::string_view> fields = split_fields(line.text);
    if (fields.empty()) {
      // An empty line closes an individual's block, also one with nothing tallied.
      out.push_back(std::move(current));
      current = IndividualTally{static_cast<int>(out.size()) + 1, {}};
      open = false;
      continue;
    }
    long long individual = 0;
    if (!parse_integer(fields[0], individual) || individual != current.individual) {
      return error_at(file_name, line.number,
                      "expected individual " + std::to_string(current.individual) + " in the first field");
    }
    HaplotypeCount row;
    HAPFINE_TRY(parse_row(fields, 1, RowShape{2, true}, file_name, line.number, allele_count, row));
    current.rows.push_back(std::move(row));
    open = true;
  }
  // Stores a last block that no empty line closed. Without the `open` test, a text ending in an
  // empty line would gain an extra individual.
  if (open) out.push_back(std::move(current));
  return Status::ok();
}

}  // namespace hapfine::report
