// The trace table: the fields of each .dat line copied as text, chain by chain.
#include "report/trace_table.h"

#include <vector>

#include "report/text_fields.h"

namespace hapfine::report {

namespace {

// A chain's block: iteration, location, log posterior, age, log-likelihood (then, when
// stored, the acceptance proportions, which the table leaves out; with founder lineages their
// number, last).
constexpr int kIteration = 0;
constexpr int kLocation = 1;
constexpr int kLogPosterior = 2;
constexpr int kAge = 3;
constexpr int kLogLikelihood = 4;

}  // namespace

std::string trace_table_path(const std::string& input_name) {
  return input_name + ".trace.tsv";
}

std::string trace_table_header(const SampleLayout& layout) {
  return std::string("chain\titeration\tlocation\tage\tlog_posterior\tlog_likelihood") +
         (layout.founders ? "\tfurther_lineages" : "") + "\n";
}

Status trace_table(std::string_view dat_text, const std::string& file_name, const SampleLayout& layout,
                   long long burn_in, std::string& out) {
  out = trace_table_header(layout);
  return append_trace_rows(dat_text, file_name, layout, burn_in, 1, out);
}

Status append_trace_rows(std::string_view dat_text, const std::string& file_name, const SampleLayout& layout,
                         long long burn_in, int first_chain, std::string& out) {
  // Checks the text the way the report reads it, so the table never holds what the page refuses.
  SampleTrace trace;
  HAPFINE_TRY(parse_sample_file(dat_text, file_name, layout, trace));
  const long long expected = sample_line_fields(layout);
  const long long stride = (expected - (layout.chains > 1 ? 1 : 0)) / layout.chains;
  std::vector<std::vector<std::string_view>> kept;
  for (const TextLine& line : split_lines(dat_text)) {
    std::vector<std::string_view> fields = split_fields(line.text);
    if (fields.empty()) continue;
    if (static_cast<long long>(fields.size()) != expected) break;  // the unfinished last line
    long long iteration = 0;
    if (!parse_integer(fields[kIteration], iteration) || iteration < burn_in) continue;
    kept.push_back(std::move(fields));
  }
  for (int c = 0; c < layout.chains; ++c) {
    const std::string chain = std::to_string(first_chain + c);
    for (const std::vector<std::string_view>& fields : kept) {
      const std::string_view* f = fields.data() + c * stride;
      out += chain;
      for (const int k : {kIteration, kLocation, kAge, kLogPosterior, kLogLikelihood}) {
        out += '\t';
        out += f[k];
      }
      if (layout.founders) {
        out += '\t';
        out += f[stride - 1];
      }
      out += '\n';
    }
  }
  return Status::ok();
}

}  // namespace hapfine::report
