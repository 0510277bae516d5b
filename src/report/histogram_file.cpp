// Reading the histogram summaries: per chain, bar lines "centre share count flag" closed by
// the coverage line "99% = x 95% = x 90% = x 80% = x 50% = x". A run writes every centre,
// share and length as a finite number (it writes histograms only of samples it recorded), so
// nan or an infinity in any of them is refused like a word.
#include <cmath>
#include <string>

#include "report/result_files.h"
#include "report/text_fields.h"

namespace hapfine::report {

namespace {

// Parses histogram text into one HistogramBlock per chain and refuses the first line that breaks
// the format, naming file and line. parse_histogram_file walks the lines, sends each to parse_bar
// or parse_coverage by its first field, and gathers bars in a working block. A coverage line
// completes that block and moves it to the output, so the order of lines alone decides which chain
// a bar belongs to.
constexpr std::size_t kBarFields = 4;
// Each percentage takes three fields: its label, an equals sign and the length.
constexpr std::size_t kCoverageFields = 3 * kCoveragePercents.size();

Status error_at(const std::string& file_name, int line, const std::string& what) {
  return line_error(file_name, line, what);
}

bool is_coverage_line(const std::vector<std::string_view>& fields) {
  return !fields.empty() && fields[0] == "99%";
}

Status parse_bar(const std::vector<std::string_view>& fields, const std::string& file_name, int line,
                 HistogramBar& bar) {
  if (fields.size() != kBarFields) return error_at(file_name, line, field_count_message(kBarFields, fields.size()));
  long long count = 0;
  long long flag = 0;
  if (!parse_number(fields[0], bar.centre) || !parse_number(fields[1], bar.share)) {
    return error_at(file_name, line, "the bar centre and share should be numbers");
  }
  if (!std::isfinite(bar.centre)) {
    return error_at(file_name, line, "the bar centre should be a finite number, found \"" + std::string(fields[0]) + "\"");
  }
  // Written as a negated range test so that nan, for which every comparison is false, is refused
  // as well; share < 0 || share > 1 would let it through.
  if (!(bar.share >= 0 && bar.share <= 1)) {
    return error_at(file_name, line,
                    "the bar share should be a number from 0 to 1, found \"" + std::string(fields[1]) + "\"");
  }
  if (!parse_integer(fields[2], count) || count < 0) {
    return error_at(file_name, line, "the bar count should be a whole number of at least 0");
  }
  if (!parse_integer(fields[3], flag) || (flag != 0 && flag != 1)) {
    return error_at(file_name, line, "the region flag should be 0 or 1");
  }
  bar.count = static_cast<double>(count);
  bar.in_region = flag == 1;
  bar.line = line;
  return Status::ok();
}

Status parse_coverage(const std::vector<std::string_view>& fields, const std::string& file_name, int line,
                      std::array<double, 5>& lengths) {
  if (fields.size() != kCoverageFields) {
    return error_at(file_name, line, field_count_message(kCoverageFields, fields.size()) + " in the coverage line");
  }
  for (std::size_t i = 0; i < kCoveragePercents.size(); ++i) {
    const std::string label = std::to_string(kCoveragePercents[i]) + "%";
    // Triple i starts at field 3 * i, so the second percentage is read from fields 3, 4 and 5. The
    // labels must come in the order of kCoveragePercents, because lengths[i] is matched to them by
    // position.
    if (fields[3 * i] != label || fields[3 * i + 1] != "=" || !parse_number(fields[3 * i + 2], lengths[i])) {
      return error_at(file_name, line, "expected \"" + label + " = length\" in the coverage line");
    }
    if (!(std::isfinite(lengths[i]) && lengths[i] >= 0)) {
      return error_at(file_name, line,
                      "the " + label + " length should be a finite number of at least 0, found \"" +
                          std::string(fields[3 * i + 2]) + "\"");
    }
  }
  return Status::ok();
}

}  // namespace

// Clears out first, so nothing from an earlier parse remains. After an error, out can still hold
// the chains completed before the faulty line, so the status has to be checked before it is used.
Status parse_histogram_file(std::string_view text, const std::string& file_name, HistogramFile& out) {
  out = HistogramFile{};
  HistogramBlock block;
  int last_line = 1;
  for (const TextLine& line : split_lines(text)) {
    last_line = line.number;
    const std::vector<std::string_view> fields = split_fields(line.text);
    if (fields.empty()) continue;
    if (is_coverage_line(fields)) {
      if (block.bars.empty()) return error_at(file_name, line.number, "a coverage line with no bar lines before it");
      HAPFINE_TRY(parse_coverage(fields, file_name, line.number, block.coverage_lengths));
      out.chains.push_back(std::move(block));
      // The moved-from block is replaced by a fresh one, so the next chain starts with no bars and
      // no old lengths.
      block = HistogramBlock{};
      continue;
    }
    HistogramBar bar;
    HAPFINE_TRY(parse_bar(fields, file_name, line.number, bar));
    // Equal neighbouring centres are accepted; only a step downwards is refused. The check starts
    // anew with each chain.
    if (!block.bars.empty() && bar.centre < block.bars.back().centre) {
      return error_at(file_name, line.number, "bar centres should ascend within a chain's block");
    }
    if (block.bars.empty()) block.first_line = line.number;
    block.bars.push_back(bar);
  }
  // Bars still waiting here were never closed. The chain number is one past the completed ones:
  // with two stored, the message names chain 3.
  if (!block.bars.empty()) {
    return error_at(file_name, last_line,
                    "the block of chain " + std::to_string(out.chains.size() + 1) +
                        " ends without its coverage line (the file was cut short)");
  }
  return Status::ok();
}

}  // namespace hapfine::report
