// The page's "Founders" section: which disease chromosomes descend from the main founder, as
// a bar chart of the units sorted by that probability; which group together in further
// lineages, as a co-lineage matrix in single-linkage order; and how many further lineages the
// samples hold. Self-contained SVG, like the page's other charts.
#pragma once

#include <string>

#include "report/run_results.h"
#include "report/run_summary.h"

namespace hapfine::report {

// The units, most probably from the main founder first (equal ones in input order).
std::string founder_bars_svg(const FounderSummary& f);
// The units of `order` against each other, each cell shaded by the share of samples in which
// the two share a further lineage.
std::string co_lineage_svg(const FounderSummary& f, const std::vector<long long>& order);
// The share of samples with each number of further lineages.
std::string lineages_svg(const LineagePosterior& p);

// The whole section; for a run without founder lineages, nothing.
std::string founders_section(const RunResults& r, const RunSummary& s);

}  // namespace hapfine::report
