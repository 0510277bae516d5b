// The sample trace after burn-in as one tab-separated table (INPUTFILE.trace.tsv): one row
// per chain and file update, with a header, the layout that trace viewers and data-frame
// libraries read directly. The values are the .dat's own text, never re-formatted. A run that
// sampled founder lineages adds a last column, further_lineages.
#pragma once

#include <string>
#include <string_view>

#include "base/status.h"
#include "report/result_files.h"

namespace hapfine::report {

std::string trace_table_path(const std::string& input_name);

// The header line, line end included.
std::string trace_table_header(const SampleLayout& layout);

// Builds the table from the text of a sample trace laid out as `layout` says: the lines whose
// iteration is at or after `burn_in`, chains numbered from 1, chain 1's rows first. A last
// line cut short by an interrupted write is left out, as the report does.
Status trace_table(std::string_view dat_text, const std::string& file_name, const SampleLayout& layout,
                   long long burn_in, std::string& out);

// The rows alone (no header), appended to `out`, the chains numbered from `first_chain`:
// the piece of one run in a combined table.
Status append_trace_rows(std::string_view dat_text, const std::string& file_name, const SampleLayout& layout,
                         long long burn_in, int first_chain, std::string& out);

}  // namespace hapfine::report
