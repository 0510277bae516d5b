// The run's summary as JSON (INPUTFILE.summary.json) for scripts: the estimates of the
// mutation location and age per chain and pooled, the diagnostics of the draws, the verdict
// and the run's settings. A value that can't be computed is null, never NaN.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/run_results.h"
#include "report/run_summary.h"

namespace hapfine::report {

std::string summary_json_path(const std::string& input_name);

std::string summary_json(const RunResults& results, const RunSummary& summary, std::string_view version);

// JSON pieces, exposed for their tests.
// A number with the digits that read back to the same double; null when not finite.
std::string json_number(double v);
// A quoted string with quotes, backslashes and control characters escaped.
std::string json_string(std::string_view text);

}  // namespace hapfine::report
