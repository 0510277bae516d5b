// Reading the data echo of the run log ("Haplotype frequencies" or "Genotype frequencies").
#include "report/data_echo.h"

#include "report/text_fields.h"

namespace hapfine::report {

namespace {

constexpr long long kMissing = -1;
// A haplotype row with a larger count makes missing_alleles return nothing, which bounds how many
// copies of its flags one row can add.
constexpr long long kMaxCopies = 1'000'000;

// Rows of whole numbers; false when a row is not one.
bool integer_rows(const LogEntry& entry, std::vector<std::vector<long long>>& rows) {
  for (const std::string& line : entry.values) {
    std::vector<long long> row;
    for (const std::string_view field : split_fields(line)) {
      long long v = 0;
      if (!parse_integer(field, v)) return false;
      row.push_back(v);
    }
    if (!row.empty()) rows.push_back(std::move(row));
  }
  return true;
}

}  // namespace

std::vector<std::vector<bool>> missing_alleles(const RunLog& log) {
  const std::size_t loci = static_cast<std::size_t>(log.settings.loci);
  const LogEntry* entry = find_entry(log, log.settings.genotypes ? "Genotype frequencies" : "Haplotype frequencies");
  std::vector<std::vector<long long>> rows;
  if (entry == nullptr || loci == 0 || !integer_rows(*entry, rows)) return {};
  std::vector<std::vector<bool>> flags;
  for (const auto& row : rows) {
    if (log.settings.genotypes) {
      // The row holds one allele of each marker, then the other of each, so marker j sits at j and
      // loci + j. With 3 markers, a -1 at position 1 flags positions 1 and 4.
      if (row.size() != 2 * loci) return {};
      std::vector<bool> missing(2 * loci, false);
      for (std::size_t j = 0; j < loci; ++j) {
        if (row[j] == kMissing || row[loci + j] == kMissing) missing[j] = missing[loci + j] = true;
      }
      flags.push_back(std::move(missing));
      continue;
    }
    // The count comes first, hence the j + 1 below. A count of 0 adds no individual, while one
    // malformed row discards the whole result, as the individuals after it could not be numbered.
    if (row.size() != loci + 1 || row[0] < 0 || row[0] > kMaxCopies) return {};
    std::vector<bool> missing(loci, false);
    for (std::size_t j = 0; j < loci; ++j) missing[j] = row[j + 1] == kMissing;
    for (long long copy = 0; copy < row[0]; ++copy) flags.push_back(missing);
  }
  return flags;
}

}  // namespace hapfine::report
