// The run from start to end. Every phase returns a Status; this is the one place where a
// failure turns into its message and exit status, and where the diagnostics and warnings
// of the input reach standard error.
#include "driver/program.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/memory.h"
#include "base/status.h"
#include "driver/interrupt.h"
#include "driver/options.h"
#include "driver/progress.h"
#include "driver/run_files.h"
#include "driver/summaries.h"
#include "driver/usage.h"
#include "sampler/context.h"
#include "sampler/explore/explore_log.h"
#include "sampler/explore/explore_sampler.h"
#include "sampler/lineage_tally.h"
#include "sampler/loop.h"
#include "sampler/run_memory.h"
#include "sampler/run_setup.h"

namespace hapfine {

namespace {

// Reads the whole input file; false when it can't be opened or read.
bool read_input_file(const char* path, std::string& text) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Writes one line to standard error, after what standard output holds so far.
void write_error_line(TextOut& screen, const std::string& line) {
  screen.flush();
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// The exit status of a run that an interrupt stopped early: 128 + the signal's number.
int interrupted_status(int signal) { return signal == SIGINT ? kExitInterrupted : 128 + signal; }

// Refuses a run that the limits do not allow and caps the lengths of the one that they do.
Status apply_limits(const RunLimits& limits, ParameterSet& p, const RunInput& input) {
  const bool too_large = p.nchrom > limits.max_chromosomes || p.nchains > limits.max_chains ||
                         p.nloci > limits.max_loci || input.numsegs > limits.max_segments;
  if (too_large || (limits.require_fixed_seed && p.fixedseed == 0)) {
    return Status::error(kExitBeyondLimits, "The input asks for more than the run limits allow.");
  }
  p.burnin = std::min(p.burnin, limits.max_burnin);
  p.iterations = std::min(p.iterations, limits.max_iterations);
  p.histbars = std::min(p.histbars, limits.max_histogram_bars);
  return Status::ok();
}

Status run(int argc, const char* const* argv, TextOut& screen, int& exit_status) {
  const ProgramOptions options = parse_program_options(argc, argv);
  switch (options.action) {
    case ProgramOptions::kHelp:
      screen << usage_text();
      return Status::ok();
    case ProgramOptions::kVersion:
      screen << version_text();
      return Status::ok();
    case ProgramOptions::kUsageError:
      return Status::error(kExitUsage, "hapfine: " + options.problem + " (see hapfine --help)");
    case ProgramOptions::kRun:
      break;
  }
  std::string text;
  if (options.input.empty() || !read_input_file(options.input.c_str(), text)) {
    return Status::error(kExitFailure, "You haven't opened the input file yet.")
        .with_diagnostic(options.input.empty() ? std::string("hapfine: no input file given (usage: hapfine INPUTFILE)")
                                               : options.input + ": cannot be opened for reading");
  }
  RunFiles files;
  HAPFINE_TRY(open_run_files(options.input, files));
  ReadOptions read_options;
  read_options.seed = options.seed;
  read_options.source_name = options.input;
  // The progress line is for a person watching: only on a terminal, never in a redirected stream.
  std::FILE* terminal = isatty(STDERR_FILENO) != 0 ? stderr : nullptr;
  const SamplerChoice sampler{options.explore,  options.threads,          options.companions,
                              options.founders, options.founder_lineages, options.input};
  return run_input(std::move(text), files, screen, nullptr, exit_status, read_options, sampler, terminal);
}

// The founder-lineage prior asks for fewer further lineages than a genealogy of the input's n
// leaves has nodes that can start one (2n - 2).
Status check_expected_lineages(const SamplerChoice& sampler, const RunInput& input) {
  const int nodes = 2 * input.pset.nchrom - 2;
  if (!sampler.founders || sampler.expected_lineages < nodes) return Status::ok();
  return Status::error(kExitUsage, "hapfine: --founder-lineages should be a number from 0 to below " +
                                       std::to_string(nodes) + " (2n - 2 for the input's n = " +
                                       std::to_string(input.pset.nchrom) + " chromosomes), not " +
                                       format_general(sampler.expected_lineages, 6) + " (see hapfine --help)");
}

// The three founder tables of the recorded chains, each written whole or not at all.
Status write_founder_tables(const RunContext& ctx, const std::string& stem) {
  std::vector<const LineageTally*> chains;
  for (const Chain& chain : ctx.state.chains) chains.push_back(&chain.record.lineages);
  HAPFINE_TRY(write_file_atomically(stem + ".founders.tsv", founders_table(chains, lineage_units(ctx.pset()))));
  HAPFINE_TRY(write_file_atomically(stem + ".lineages.tsv", lineages_table(chains)));
  return write_file_atomically(stem + ".pairs.tsv", pairs_table(chains));
}

}  // namespace

Status run_input(std::string text, RunFiles& files, TextOut& screen, const RunLimits* limits, int& exit_status,
                 const ReadOptions& read_options, const SamplerChoice& sampler, std::FILE* progress_terminal) {
  SamplerRun run;
  const AfterReading checked = [limits, &sampler](RunInput& input) {
    if (limits != nullptr) HAPFINE_TRY(apply_limits(*limits, input.pset, input));
    return check_expected_lineages(sampler, input);
  };
  const FounderChoice founders{sampler.explore && sampler.founders, sampler.expected_lineages};
  const Status built = build_run(std::move(text), files[kLog], screen, run, checked, read_options, founders);
  // A capped run shares its process with a fuzzing engine, which keeps standard error clean.
  if (limits == nullptr) {
    for (const std::string& warning : run.input.warnings) write_error_line(screen, warning);
  }
  HAPFINE_TRY(built);
  RunContext& ctx = *run.ctx;

  // A capped run shares its process with a fuzzing engine, which keeps the signals to itself.
  if (limits == nullptr) install_stop_handlers();
  const auto stop = [] { return stop_signal() != 0; };
  LoopOutcome outcome;
  // The progress line is drawn only on a terminal; nullptr leaves the samplers unwatched.
  ProgressLine line = progress_line(progress_terminal, ctx.pset().burnin, ctx.pset().burnin + ctx.pset().iterations);
  const LoopWatcher watcher{[&line] { progress_clear(line); },
                            [&line](int i, double psrf) { progress_after_iteration(line, i, psrf); }};
  const LoopWatcher* watching = progress_terminal != nullptr ? &watcher : nullptr;
  // The chains' memory was checked when the run was set up; companions multiply it.
  if (sampler.explore && sampler.companions > 0) {
    HAPFINE_TRY(check_memory(ctx.pset(), available_memory(), sampler.companions));
  }
  if (sampler.explore) {
    files[kLog] << "Sampler mode\nexplore\n";
    if (founders.on) files[kLog] << "Founder lineages (expected a priori): " << founders.expected << '\n';
    ExploreMoves moves;
    moves.companions = sampler.companions;
    const ExploreOutcome explored = run_explore_sampler(ctx, files[kDat], sampler.threads, stop, watching, moves);
    write_explore_log(ctx, explored, files[kLog]);
    outcome = explored;
  } else {
    outcome = run_sampler(ctx, files[kDat], stop, watching);
  }
  progress_clear(line);
  HAPFINE_TRY(outcome.failure);
  if (outcome.interrupted) {
    screen << "\nInterrupted at iteration " << outcome.last_iteration << ": the summaries cover the "
           << outcome.recorded << " sampling iterations recorded.\n";
    exit_status = interrupted_status(stop_signal());
  }
  write_summaries(ctx, files, outcome.recorded);
  if (founders.on && !sampler.founder_tables.empty()) HAPFINE_TRY(write_founder_tables(ctx, sampler.founder_tables));

  HAPFINE_TRY(close_run_files(files));
  screen << "Finished";
  return Status::ok();
}

int run_program(int argc, const char* const* argv, TextOut& screen) {
  int exit_status = kExitOk;
  const Status status = run(argc, argv, screen, exit_status);
  if (!status.is_ok()) screen << status.text();
  screen.flush();
  if (!status.diagnostic().empty()) write_error_line(screen, status.diagnostic());
  return status.is_ok() ? exit_status : status.exit_status();
}

}  // namespace hapfine
