// The run from start to end: input, result files, chains, sampler, summaries.
#pragma once

#include <cstdio>
#include <string>

#include "base/status.h"
#include "base/text_output.h"
#include "driver/run_files.h"
#include "driver/run_record.h"
#include "input/reader.h"

namespace hapfine {

// Runs the program on its command line and returns the exit status. Everything meant for
// standard output, failure messages included, goes to `screen`.
int run_program(int argc, const char* const* argv, TextOut& screen);

// Caps that keep a whole run down to milliseconds, for the fuzz target that runs every input
// it is given. They are applied right after the input has been read, before anything is
// allocated; the program itself never uses them.
struct RunLimits {
  int max_burnin = 3;
  int max_iterations = 10;
  int max_histogram_bars = 50;
  // Inputs that ask for more than these are refused as a whole. The frequency move with
  // "Flip all loci" makes a run's time grow with the square of the loci.
  int max_chromosomes = 64;
  int max_chains = 3;
  int max_loci = 16;
  int max_segments = 200;
  // A run seeded from the clock is not reproducible, so a crash it finds could not be kept.
  bool require_fixed_seed = true;
};

// Which sampler runs: the default one, or the exploring one with its chains on `threads`
// threads and `companions` companion chains per chain, and with founder lineages when
// `founders` is set (E = `expected_lineages`). The founder tables are written to
// `founder_tables` + ".founders.tsv", ".lineages.tsv" and ".pairs.tsv" (the input file's name;
// when it is empty they are not written).
struct SamplerChoice {
  bool explore = false;
  int threads = 1;
  int companions = 0;
  bool founders = false;
  double expected_lineages = 1;
  std::string founder_tables;
};

// The exit status of an input that a RunLimits refused.
inline constexpr int kExitBeyondLimits = 3;

// Reads the input text and runs it, writing the result files to `files` (see
// driver/run_files.h: in memory, or put on disk only once the input has been read and
// checked) and the screen output to `screen`. A run stopped by an interrupt sets
// `exit_status`; one interrupted before the sampler started is a failure that touched no
// file; a failure is returned. With `limits` set the run is capped by them. The caller
// installs the interrupt handlers (driver/interrupt.h) if it wants them. `sampler` chooses the sampler; the exploring one adds its
// name to the end of the log. With `progress_terminal` set, either sampler draws a
// progress line there while it runs (see driver/progress.h). With `record` set, the run file
// (driver/run_record.h) is written once the input is accepted, just before the result files,
// and `record` gets the seed and, on an interrupt, the signal and the last iteration; the
// caller writes the end.
Status run_input(std::string text, RunFiles& files, TextOut& screen, const RunLimits* limits, int& exit_status,
                 const ReadOptions& read_options = {}, const SamplerChoice& sampler = {},
                 std::FILE* progress_terminal = nullptr, RunRecord* record = nullptr);

}  // namespace hapfine
