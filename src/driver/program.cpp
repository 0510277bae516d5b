// The run from start to end. Every phase returns a Status; this is the one place where a
// failure turns into its message and exit status, and where the diagnostics and warnings
// of the input reach standard error.
#include "driver/program.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/atomic_file.h"
#include "base/memory.h"
#include "base/status.h"
#include "driver/interrupt.h"
#include "driver/options.h"
#include "driver/progress.h"
#include "driver/run_files.h"
#include "driver/run_record.h"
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

// The input file, open for the whole run and locked with flock(2) so that a second hapfine
// run on it is refused: the two would write the same result files. The lock is on the input
// itself, not on a lock file, so that the run leaves no file of its own behind, and the
// system releases it when the process ends, however it ends, so that no stale lock survives
// a crash.
struct LockedInput {
  int fd = -1;
  LockedInput() = default;
  LockedInput(const LockedInput&) = delete;
  LockedInput& operator=(const LockedInput&) = delete;
  ~LockedInput() {
    if (fd >= 0) ::close(fd);
  }
};

Status unreadable_input(const std::string& path) {
  return Status::error(kExitFailure, "You haven't opened the input file yet.")
      .with_diagnostic(path.empty() ? std::string("hapfine: no input file given (usage: hapfine INPUTFILE)")
                                    : path + ": cannot be opened for reading");
}

// Opens and locks the input file and reads all of it. A file system that can't lock (some
// network file systems) does not stop the run: `warning` then says that a second run would
// not be refused.
Status read_locked_input(const std::string& path, LockedInput& input, std::string& text, std::string& warning) {
  if (path.empty()) return unreadable_input(path);
  input.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (input.fd < 0) return unreadable_input(path);
  if (::flock(input.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return Status::error(kExitFailure, "Another hapfine run on " + path + " has not ended yet: it writes the same result files.")
          .with_diagnostic(path + ": locked by another hapfine run (its result files are " + path + ".*)");
    }
    warning = "hapfine: warning: " + path + " can't be locked (" + std::strerror(errno) +
              "); a second run on it at the same time would not be refused";
  }
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(input.fd, buf, sizeof buf);
    if (n == 0) return Status::ok();
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unreadable_input(path);
    text.append(buf, static_cast<std::size_t>(n));
  }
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

// The run file's fields that the command line gives; the rest are known once the input is read.
RunRecord command_line_record(int argc, const char* const* argv, const ProgramOptions& options) {
  RunRecord record;
  record.path = run_record_path(options.input);
  record.version = HAPFINE_VERSION;
  record.command_line.assign(argv, argv + argc);
  std::error_code error;
  record.working_directory = std::filesystem::current_path(error).string();
  record.input = options.input;
  record.explore = options.explore;
  record.threads = options.threads;
  record.companions = options.companions;
  record.founders = options.founders;
  record.expected_lineages = options.founder_lineages;
  return record;
}

// The seed of the run and where it came from, once the reader has drawn it.
void record_seed(RunRecord& record, const RunInput& input, const ReadOptions& read_options) {
  record.seed = input.run_seed;
  if (read_options.seed > 0) {
    record.seed_source = "--seed";
  } else {
    record.seed_source = input.pset.fixedseed == 0 ? "clock" : "input";
  }
}

// A run file that can't be written does not change the run: its result files matter more.
void warn_if_failed(TextOut& screen, const RunRecord& record, const Status& written) {
  if (written.is_ok()) return;
  std::string reason = written.text();
  if (!reason.empty() && reason.back() == '\n') reason.pop_back();
  write_error_line(screen, "hapfine: warning: the run file " + record.path + " was not written (" + reason + ")");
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
  // Before the input is read: an interrupt from now on is kept, and stops the run before it
  // has touched a result file if it comes before the sampler starts.
  install_stop_handlers();
  LockedInput input;
  std::string text;
  std::string lock_warning;
  HAPFINE_TRY(read_locked_input(options.input, input, text, lock_warning));
  if (!lock_warning.empty()) write_error_line(screen, lock_warning);
  RunFiles files;
  open_memory_files(files, options.input);
  ReadOptions read_options;
  read_options.seed = options.seed;
  read_options.source_name = options.input;
  // The progress line is for a person watching: only on a terminal, never in a redirected stream.
  std::FILE* terminal = isatty(STDERR_FILENO) != 0 ? stderr : nullptr;
  const SamplerChoice sampler{options.explore,  options.threads,          options.companions,
                              options.founders, options.founder_lineages, options.input};
  RunRecord record = command_line_record(argc, argv, options);
  const Status status =
      run_input(std::move(text), files, screen, nullptr, exit_status, read_options, sampler, terminal, &record);
  warn_if_failed(screen, record, write_run_end(record, status, exit_status));
  return status;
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
                 const ReadOptions& read_options, const SamplerChoice& sampler, std::FILE* progress_terminal,
                 RunRecord* record) {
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
  // The chains' memory was checked when the run was set up; companions multiply it.
  if (sampler.explore && sampler.companions > 0) {
    HAPFINE_TRY(check_memory(ctx.pset(), available_memory(), sampler.companions));
  }
  if (stop_signal() != 0) {
    return Status::error(interrupted_status(stop_signal()),
                         "Interrupted before the sampler started: no result file was written.");
  }
  // The mode goes into the log before the run starts, so that the log of a run that was
  // killed says which sampler ran.
  if (sampler.explore) {
    files[kLog] << "Sampler mode\nexplore\n";
    if (founders.on) files[kLog] << "Founder lineages (expected a priori): " << founders.expected << '\n';
  }
  // Before the result files, so that a run that can't write them leaves a failed run file.
  if (record != nullptr) {
    record_seed(*record, run.input, read_options);
    warn_if_failed(screen, *record, write_run_start(*record));
  }
  HAPFINE_TRY(start_run_files(files));

  const auto stop = [] { return stop_signal() != 0; };
  LoopOutcome outcome;
  // The progress line is drawn only on a terminal; nullptr leaves the samplers unwatched.
  ProgressLine line = progress_line(progress_terminal, ctx.pset().burnin, ctx.pset().burnin + ctx.pset().iterations);
  const LoopWatcher watcher{[&line] { progress_clear(line); },
                            [&line](int i, double psrf) { progress_after_iteration(line, i, psrf); }};
  const LoopWatcher* watching = progress_terminal != nullptr ? &watcher : nullptr;
  if (sampler.explore) {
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
    if (record != nullptr) {
      record->signal = stop_signal();
      record->last_iteration = outcome.last_iteration;
    }
  }
  HAPFINE_TRY(open_summary_files(files));
  write_summaries(ctx, files, outcome.recorded);
  HAPFINE_TRY(finish_run_files(files));
  if (founders.on && !sampler.founder_tables.empty()) HAPFINE_TRY(write_founder_tables(ctx, sampler.founder_tables));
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
