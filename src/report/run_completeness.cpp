// The checks that a run's result files are the complete set of one run.
#include "report/run_completeness.h"

#include <algorithm>
#include <string>

#include "base/text_output.h"
#include "report/text_fields.h"

namespace hapfine::report {

namespace {

// A file that exists but holds only blank text counts as having no content, the same as a missing
// one.
bool has_content(const ResultText& file) { return file.exists && !is_blank(file.text); }

// Meant for files that fail has_content: one that exists is reported as empty without another look
// at its text.
Status refuse(const ResultText& file, const std::string& why) {
  return Status::error(kExitFailure, file.name + (file.exists ? " is empty: " : " was not found: ") + why);
}

// Samples in the first chain's histogram (every chain holds as many, see check_same_samples).
double samples_of(const HistogramFile& file) {
  double total = 0;
  if (!file.chains.empty()) {
    for (const HistogramBar& bar : file.chains.front().bars) total += bar.count;
  }
  return total;
}

// Needs a trace with at least one line; check_complete_run returns before this when there is none.
std::string ends_at(const SampleTrace& trace, const ResultText& samples) {
  return samples.name + " ends at iteration " + std::to_string(trace.iterations.back());
}

Status check_histograms(const ResultText& file, const Loaded<HistogramFile>& loaded, const SampleTrace& trace,
                        const ResultText& samples, const LoggedSettings& settings) {
  const long long last = trace.iterations.back();
  // Sampling starts at iteration `burn_in` itself, so a trace that ends earlier proves no sample,
  // and a blank histogram file is then not refused by the next test. A missing one is refused
  // either way.
  const bool sampled = last >= settings.burn_in;
  if (!file.exists || (sampled && !has_content(file))) {
    return refuse(file, ends_at(trace, samples) + ", but the run did not write its summaries (it was killed, or they were removed)");
  }
  if (!loaded.data) return Status::ok();
  // A run that stops after iteration s has sampled s - burn-in + 1 iterations and written its
  // trace up to s, at the file updates and at s itself when it is the last planned one.
  const long long least = sampled ? last - settings.burn_in + 1 : 0;
  // The run may have gone on past the last trace line, but not as far as the next file update.
  // With a burn-in of 100, an update every 10 and a trace ending at 150, at least 51 samples were
  // taken (100 to 150) and at most 60 (100 to 159). An interval of 0 counts as 1, which makes both
  // bounds equal once sampling has begun.
  const long long most = last - settings.burn_in + std::max<long long>(settings.file_update, 1);
  const double samples_held = samples_of(*loaded.data);
  if (samples_held >= static_cast<double>(least) && samples_held <= static_cast<double>(most)) return Status::ok();
  return Status::error(kExitFailure, file.name + " holds " + format_general(samples_held, 10) +
                                         " samples per chain, but " + ends_at(trace, samples) + " after a burn-in of " +
                                         std::to_string(settings.burn_in) +
                                         ": the summaries are of another run (this one was killed before it wrote its own)");
}

// Missing and blank files pass, since their absence is judged by check_complete_run; here only the
// last byte of a file with content matters.
Status check_not_cut(const ResultText& file) {
  if (!has_content(file) || file.text.ends_with('\n')) return Status::ok();
  return Status::error(kExitFailure, file.name + " is cut short: its last line has no line end");
}

}  // namespace

// The texts of the log and the trace are tested before their parsed data, so that a missing or
// empty file is named as such.
Status check_complete_run(const ResultTexts& texts, const RunResults& results) {
  if (!has_content(texts.log)) return refuse(texts.log, "hapfine writes it when a run starts");
  if (!has_content(texts.samples)) return refuse(texts.samples, "hapfine writes it from a run's first iteration");
  // Without a parsed log and at least one trace line there is nothing to measure the summaries
  // against, so the remaining checks are skipped.
  if (!results.log.data || !results.samples.data || results.samples.data->iterations.empty()) return Status::ok();
  const LoggedSettings& settings = results.log.data->settings;
  const SampleTrace& trace = *results.samples.data;
  HAPFINE_TRY(check_histograms(texts.locations, results.locations, trace, texts.samples, settings));
  HAPFINE_TRY(check_histograms(texts.ages, results.ages, trace, texts.samples, settings));
  const std::string at_end = "every run writes it at its end";
  // For the three haplotype files only one that exists but is blank is refused; a missing one
  // passes here.
  if (texts.final_haplotypes.exists && !has_content(texts.final_haplotypes)) return refuse(texts.final_haplotypes, at_end);
  // A blank tally is an error only if the log says that the run stored these haplotypes; the same
  // holds for the individual tallies below.
  if (texts.population.exists && !has_content(texts.population) && settings.population_haplotypes_stored) {
    return refuse(texts.population, at_end + " when it stores population haplotypes, as the log says this one did");
  }
  if (texts.individuals.exists && !has_content(texts.individuals) && settings.individual_haplotypes_stored) {
    return refuse(texts.individuals, at_end + " when it stores individual haplotypes, as the log says this one did");
  }
  return Status::ok();
}

// The trace is left out because an interrupted run can end it in mid-line, which SampleTrace
// records in its own flags.
Status check_summaries_not_cut(const ResultTexts& texts) {
  for (const ResultText* file :
       {&texts.locations, &texts.ages, &texts.population, &texts.final_haplotypes, &texts.individuals}) {
    HAPFINE_TRY(check_not_cut(*file));
  }
  return Status::ok();
}

}  // namespace hapfine::report
