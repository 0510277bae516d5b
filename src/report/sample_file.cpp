// Reading the sample trace: one line per file iteration holding every chain's fields one
// after the other (iteration, location, log posterior, age, log-likelihood, when stored five
// acceptance proportions, and with founder lineages their number), then the convergence
// statistic when there are several chains.
#include <cmath>
#include <string>

#include "report/result_files.h"
#include "report/text_fields.h"

namespace hapfine::report {

namespace {

constexpr int kBaseFields = 5;

long long acceptance_fields(const SampleLayout& layout) {
  return layout.acceptance_stored ? kAcceptanceKinds : 0;
}

// The field of a chain's block that holds its number of further founder lineages, when there is one.
long long lineages_field(const SampleLayout& layout) {
  return kBaseFields + acceptance_fields(layout);
}

long long fields_per_chain(const SampleLayout& layout) {
  return lineages_field(layout) + (layout.founders ? 1 : 0);
}

Status error_at(const std::string& file_name, int line, const std::string& what) {
  return line_error(file_name, line, what);
}

Status read_numbers(const std::vector<std::string_view>& fields, const std::string& file_name, int line,
                    std::vector<double>& values) {
  values.assign(fields.size(), 0);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!parse_number(fields[i], values[i])) {
      return error_at(
          file_name, line,
          "field " + std::to_string(i + 1) + " should be a number, found \"" + std::string(fields[i]) + "\"");
    }
  }
  return Status::ok();
}

// Every chain's block starts with the same iteration number, which follows the last line's.
Status check_iterations(const std::vector<std::string_view>& fields, const SampleLayout& layout,
                        const SampleTrace& trace, const std::string& file_name, int line, long long& iteration) {
  const long long stride = fields_per_chain(layout);
  for (int c = 0; c < layout.chains; ++c) {
    long long value = 0;
    if (!parse_integer(fields[c * stride], value) || value < 0) {
      return error_at(file_name, line, "chain " + std::to_string(c + 1) + "'s block should start with its iteration");
    }
    if (c > 0 && value != iteration) {
      return error_at(file_name, line, "the chains' blocks show different iterations");
    }
    iteration = value;
  }
  if (!trace.iterations.empty() && iteration <= trace.iterations.back()) {
    return error_at(
        file_name, line,
        "iteration " + std::to_string(iteration) + " does not follow " + std::to_string(trace.iterations.back()));
  }
  return Status::ok();
}

// What a run can write in each field. The location, the age and the acceptance proportions
// are always finite. A log-likelihood (and with it the log posterior) is -inf where the data
// rule the state out, never nan or +inf: those need inputs the reader refuses (an empty
// control table with the frequencies fixed, an age of 0). The convergence statistic is nan
// when no chain's location varies, and may overflow to inf, but is never negative. The number of
// further founder lineages is a count.
enum class FieldKind { kIteration, kFinite, kLogDensity, kProportion, kCount, kConvergence };

FieldKind field_kind(std::size_t index, const SampleLayout& layout) {
  const long long stride = fields_per_chain(layout);
  if (layout.chains > 1 && static_cast<long long>(index) == layout.chains * stride) return FieldKind::kConvergence;
  const long long k = static_cast<long long>(index) % stride;
  if (k == 0) return FieldKind::kIteration;
  if (layout.founders && k == lineages_field(layout)) return FieldKind::kCount;
  if (k == 2 || k == 4) return FieldKind::kLogDensity;
  return k < kBaseFields ? FieldKind::kFinite : FieldKind::kProportion;
}

bool field_value_possible(FieldKind kind, double v) {
  switch (kind) {
    case FieldKind::kIteration:
      return true;  // checked as a whole number with the chains' blocks
    case FieldKind::kFinite:
      return std::isfinite(v);
    case FieldKind::kLogDensity:
      return !std::isnan(v) && v != INFINITY;
    case FieldKind::kProportion:
      return std::isfinite(v) && v >= 0;
    case FieldKind::kCount:
      return std::isfinite(v) && v >= 0 && v == std::floor(v);
    case FieldKind::kConvergence:
      return !(v < 0);
  }
  return false;
}

// "chain 2's mutation location", "the convergence statistic".
std::string field_meaning(std::size_t index, const SampleLayout& layout) {
  static constexpr const char* kBaseNames[kBaseFields] = {"iteration", "mutation location", "log posterior",
                                                          "mutation age", "log-likelihood"};
  const long long stride = fields_per_chain(layout);
  if (field_kind(index, layout) == FieldKind::kConvergence) return "the convergence statistic";
  const long long k = static_cast<long long>(index) % stride;
  const std::string chain = "chain " + std::to_string(static_cast<long long>(index) / stride + 1) + "'s ";
  if (k < kBaseFields) return chain + kBaseNames[k];
  if (layout.founders && k == lineages_field(layout)) return chain + "number of further founder lineages";
  return chain + "acceptance proportion of the " + kAcceptanceNames[k - kBaseFields] + " move";
}

std::string field_expectation(FieldKind kind) {
  switch (kind) {
    case FieldKind::kLogDensity:
      return "a number or -inf";
    case FieldKind::kProportion:
      return "a finite number of at least 0";
    case FieldKind::kCount:
      return "a whole number of at least 0";
    case FieldKind::kConvergence:
      return "a number of at least 0, nan or inf";
    case FieldKind::kIteration:
    case FieldKind::kFinite:
      break;
  }
  return "a finite number";
}

Status check_values(const std::vector<std::string_view>& fields, const std::vector<double>& values,
                    const SampleLayout& layout, const std::string& file_name, int line) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const FieldKind kind = field_kind(i, layout);
    if (field_value_possible(kind, values[i])) continue;
    return error_at(file_name, line,
                    "field " + std::to_string(i + 1) + " (" + field_meaning(i, layout) + ") should be " +
                        field_expectation(kind) + ", found \"" + std::string(fields[i]) + "\"");
  }
  return Status::ok();
}

void append_line(const std::vector<double>& values, const SampleLayout& layout, long long iteration, int line,
                 SampleTrace& trace) {
  const long long stride = fields_per_chain(layout);
  if (trace.chains.empty()) trace.chains.resize(layout.chains);
  for (int c = 0; c < layout.chains; ++c) {
    const double* v = values.data() + c * stride;
    ChainTrace& chain = trace.chains[c];
    chain.location.push_back(v[1]);
    chain.log_posterior.push_back(v[2]);
    chain.age.push_back(v[3]);
    chain.log_likelihood.push_back(v[4]);
    if (layout.founders) chain.lineages.push_back(v[lineages_field(layout)]);
    if (!layout.acceptance_stored) continue;
    for (int k = 0; k < kAcceptanceKinds; ++k) chain.acceptance[k].push_back(v[kBaseFields + k]);
  }
  if (layout.chains > 1) trace.psrf.push_back(values.back());
  trace.iterations.push_back(iteration);
  trace.lines.push_back(line);
}

}  // namespace

long long sample_line_fields(const SampleLayout& layout) {
  return layout.chains * fields_per_chain(layout) + (layout.chains > 1 ? 1 : 0);
}

Status parse_sample_file(std::string_view text, const std::string& file_name, const SampleLayout& layout,
                         SampleTrace& out) {
  out = SampleTrace{};
  if (layout.chains < 1) return Status::error(kExitFailure, file_name + ": the run log names no chains");
  const long long expected = sample_line_fields(layout);
  std::vector<double> values;
  for (const TextLine& line : split_lines(text)) {
    const std::vector<std::string_view> fields = split_fields(line.text);
    if (fields.empty()) continue;
    if (static_cast<long long>(fields.size()) != expected) {
      // An interrupted run can stop in the middle of its last line: leave that line out.
      if (!line.terminated) {
        out.dropped_unfinished_line = true;
        break;
      }
      return error_at(file_name, line.number,
                      field_count_message(static_cast<std::size_t>(expected), fields.size()) + " for " +
                          std::to_string(layout.chains) + (layout.chains == 1 ? " chain" : " chains"));
    }
    long long iteration = 0;
    HAPFINE_TRY(check_iterations(fields, layout, out, file_name, line.number, iteration));
    Status read = read_numbers(fields, file_name, line.number, values);
    if (read.is_ok()) read = check_values(fields, values, layout, file_name, line.number);
    if (!read.is_ok()) {
      // The last field of a line that an interrupted write cut may be cut too ("1e" of "1e-05").
      if (!line.terminated) {
        out.dropped_unfinished_line = true;
        break;
      }
      return read;
    }
    append_line(values, layout, iteration, line.number, out);
    out.unterminated_last_line = !line.terminated;
  }
  return Status::ok();
}

}  // namespace hapfine::report
