// Checks of the parsed result files against the run log and each other. The sampler writes
// a chain's histogram of the n samples it recorded: each sample in exactly one bar, each share
// the bar's count over n, printed to 6 significant digits; n is the same for every chain and
// both files, and at most the log's iterations (fewer when the run was interrupted).
#include "report/result_checks.h"

#include <algorithm>
#include <cmath>

#include "base/text_output.h"
#include "report/text_fields.h"

namespace hapfine::report {

namespace {

// A share printed with 6 significant digits lies within half a unit of its last digit.
constexpr double kShareTolerance = 1e-5;

std::string counted(long long n, const std::string& thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

std::string whole(double v) {
  return std::to_string(static_cast<long long>(v));
}

std::string number(double v) {
  return format_general(v, 6);
}

double block_samples(const HistogramBlock& block) {
  double total = 0;
  for (const auto& bar : block.bars) total += bar.count;
  return total;
}

Status check_shape(const HistogramFile& file, const std::string& name, const LoggedSettings& settings) {
  if (static_cast<long long>(file.chains.size()) != settings.chains) {
    return Status::error(kExitFailure, name + ": " + counted(static_cast<long long>(file.chains.size()), "chain block") +
                                           ", but the run log names " + counted(settings.chains, "chain"));
  }
  for (std::size_t c = 0; c < file.chains.size(); ++c) {
    const HistogramBlock& block = file.chains[c];
    if (static_cast<long long>(block.bars.size()) != settings.histogram_bars) {
      return line_error(name, block.first_line,
                        "chain " + std::to_string(c + 1) + " has " + std::to_string(block.bars.size()) +
                            " bars, but the run log says " + std::to_string(settings.histogram_bars));
    }
  }
  return Status::ok();
}

// No bar and no block holds more samples than the chain had sampling iterations.
Status check_against_iterations(const HistogramBlock& block, std::size_t chain, const std::string& name,
                                long long iterations) {
  const std::string limit = "the " + counted(iterations, "sampling iteration") + " of the run log";
  for (const auto& bar : block.bars) {
    if (bar.count > static_cast<double>(iterations)) {
      return line_error(name, bar.line, "the bar count " + whole(bar.count) + " is more than " + limit);
    }
  }
  const double total = block_samples(block);
  if (total > static_cast<double>(iterations)) {
    return line_error(name, block.first_line,
                      "chain " + std::to_string(chain + 1) + "'s bars hold " + whole(total) + " samples, more than " +
                          limit);
  }
  return Status::ok();
}

bool share_matches(const HistogramBar& bar, double total) {
  const double exact = bar.count / total;
  return std::fabs(bar.share - exact) <= kShareTolerance * exact;
}

// Every share is its count over the block's samples. Where they disagree the bar named is the
// one whose count lies farthest from its share of the whole: a count changed by hand moves the
// whole and so every share, but its own the most.
Status check_shares(const HistogramBlock& block, std::size_t chain, const std::string& name) {
  const double total = block_samples(block);
  if (total <= 0) {
    return line_error(name, block.first_line,
                      "chain " + std::to_string(chain + 1) + "'s bars hold no samples: a run writes only histograms "
                                                             "of the samples it recorded");
  }
  const HistogramBar* worst = nullptr;
  double worst_distance = -1;
  for (const auto& bar : block.bars) {
    if (share_matches(bar, total)) continue;
    const double distance = std::fabs(bar.count - bar.share * total);
    if (distance > worst_distance) worst = &bar, worst_distance = distance;
  }
  if (worst == nullptr) return Status::ok();
  return line_error(name, worst->line,
                    "the bar share " + number(worst->share) + " is not its count " + whole(worst->count) +
                        " over the " + whole(total) + " samples of chain " + std::to_string(chain + 1));
}

Status check_equal_samples(const HistogramFile& file, const std::string& name) {
  for (std::size_t c = 1; c < file.chains.size(); ++c) {
    const double first = block_samples(file.chains.front());
    const double own = block_samples(file.chains[c]);
    if (own != first) {
      return line_error(name, file.chains[c].first_line,
                        "chain " + std::to_string(c + 1) + "'s bars hold " + whole(own) + " samples, chain 1's " +
                            whole(first) + ": every chain records the same iterations");
    }
  }
  return Status::ok();
}

// The file's line of the trace's k-th line (0 for a trace not read from a file).
int line_of(const SampleTrace& trace, std::size_t k) {
  return k < trace.lines.size() ? trace.lines[k] : 0;
}

// A gap between the line expected, at iteration `expected`, and the one found at `found`.
TraceGap gap_before(const TraceSchedule& schedule, long long expected, long long found, int line) {
  TraceGap gap;
  gap.first_missing = expected;
  gap.last_missing = (found - 1) / schedule.interval * schedule.interval;
  gap.lines = schedule.lines_between(expected, found);
  gap.before_line = line;
  return gap;
}

std::string schedule_text(const TraceSchedule& schedule) {
  return "it writes the multiples of " + std::to_string(schedule.interval) + " from 0 and its last iteration, " +
         std::to_string(schedule.last);
}

Status check_iterations(SampleTrace& trace, const std::string& name, const TraceSchedule& schedule) {
  long long expected = 0;
  for (std::size_t k = 0; k < trace.iterations.size(); ++k) {
    const long long i = trace.iterations[k];
    const int line = line_of(trace, k);
    if (i > schedule.last) {
      return line_error(name, line,
                        "iteration " + std::to_string(i) + " is past the run's last, " + std::to_string(schedule.last) +
                            " (burn-in + iterations - 1 in the run log)");
    }
    if (!schedule.writes(i)) {
      return line_error(name, line,
                        "iteration " + std::to_string(i) + " is not one the run writes: " + schedule_text(schedule));
    }
    if (i > expected) trace.gaps.push_back(gap_before(schedule, expected, i, line));
    expected = schedule.next(i);
  }
  return Status::ok();
}

Status check_locations(const SampleTrace& trace, const std::string& name, const LoggedSettings& settings) {
  const double low = settings.search_low;
  const double high = settings.search_high;
  for (std::size_t c = 0; c < trace.chains.size(); ++c) {
    const std::vector<double>& location = trace.chains[c].location;
    const bool start_known = c < settings.start_locations.size();
    for (std::size_t k = 0; k < location.size(); ++k) {
      const double x = location[k];
      // The log and the trace print both with the same 6 digits, and rounding keeps order.
      if ((x >= low && x <= high) || (start_known && x == settings.start_locations[c])) continue;
      return line_error(name, line_of(trace, k),
                        "chain " + std::to_string(c + 1) + "'s mutation location " + number(x) +
                            " lies outside the interval searched, " + number(low) + " to " + number(high) +
                            " in the run log");
    }
  }
  return Status::ok();
}

}  // namespace

Status check_histograms(const HistogramFile& file, const std::string& name, const LoggedSettings* settings) {
  if (settings != nullptr) HAPFINE_TRY(check_shape(file, name, *settings));
  for (std::size_t c = 0; c < file.chains.size(); ++c) {
    if (settings != nullptr) HAPFINE_TRY(check_against_iterations(file.chains[c], c, name, settings->iterations));
    HAPFINE_TRY(check_shares(file.chains[c], c, name));
  }
  return check_equal_samples(file, name);
}

Status check_same_samples(const HistogramFile& locations, const std::string& locations_name,
                          const HistogramFile& ages, const std::string& ages_name) {
  const std::size_t chains = std::min(locations.chains.size(), ages.chains.size());
  for (std::size_t c = 0; c < chains; ++c) {
    const double in_locations = block_samples(locations.chains[c]);
    const double in_ages = block_samples(ages.chains[c]);
    if (in_ages != in_locations) {
      return line_error(ages_name, ages.chains[c].first_line,
                        "chain " + std::to_string(c + 1) + "'s bars hold " + whole(in_ages) + " samples, but " +
                            locations_name + " counts " + whole(in_locations) +
                            ": both histograms hold every sampling iteration recorded");
    }
  }
  return Status::ok();
}

bool TraceSchedule::writes(long long iteration) const {
  return iteration >= 0 && iteration <= last && (iteration % interval == 0 || iteration == last);
}

long long TraceSchedule::next(long long iteration) const {
  if (iteration >= last) return last + 1;
  return std::min((iteration / interval + 1) * interval, last);
}

long long TraceSchedule::lines_between(long long from, long long to) const {
  const auto multiples_below = [this](long long x) { return (x + interval - 1) / interval; };  // in [0, x)
  long long lines = multiples_below(to) - multiples_below(from);
  if (last >= from && last < to && last % interval != 0) ++lines;
  return lines;
}

Status check_trace(SampleTrace& trace, const std::string& name, const LoggedSettings& settings) {
  trace.gaps.clear();
  // A log of some other making may lack the interval; no run logs a file update below 1.
  if (settings.file_update >= 1) {
    const TraceSchedule schedule{settings.burn_in + settings.iterations - 1, settings.file_update};
    HAPFINE_TRY(check_iterations(trace, name, schedule));
  }
  if (settings.search_interval_known) HAPFINE_TRY(check_locations(trace, name, settings));
  return Status::ok();
}

}  // namespace hapfine::report
