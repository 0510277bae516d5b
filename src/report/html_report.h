// The report page: one self-contained HTML document with inline CSS and SVG, no script and
// nothing fetched, so it opens offline in any browser.
#pragma once

#include <string>
#include <string_view>

#include "report/run_results.h"
#include "report/run_summary.h"

namespace hapfine::report {

// Population haplotype rows shown before the rest are summed up in one line.
inline constexpr std::size_t kShownHaplotypes = 20;
// Rows shown per individual.
inline constexpr std::size_t kShownIndividualRows = 8;

std::string render_report(const RunResults& results, const RunSummary& summary, std::string_view version);

}  // namespace hapfine::report
