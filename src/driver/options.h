// The program's command line: the input file and the options that change how it is run
// without changing the file.
#pragma once

#include <cstdint>
#include <string>

namespace hapfine {

// The status of a command line the program can't use.
inline constexpr int kExitUsage = 2;

struct ProgramOptions {
  enum Action { kRun, kHelp, kVersion, kUsageError } action = kRun;
  std::string input;         // may be empty: the program then says it has no input file
  std::int32_t seed = 0;     // --seed N: run as if the input's seed were -N; 0 for none
  bool explore = false;      // --explore: the exploring sampler, each chain on its own streams
  int threads = 1;           // --threads N (with --explore only): chains and companions on N threads
  int companions = 0;        // --companions K (with --explore only): companion chains per chain
  bool founders = false;     // --founders (with --explore only): further founder lineages sampled
  double founder_lineages = 1;  // --founder-lineages E (with --founders only): E expected a priori
  std::string problem;       // for kUsageError
};

// The largest --threads and --companions.
inline constexpr int kMaxThreads = 256;
inline constexpr int kMaxCompanions = 16;
// The companions each chain of --explore gets unless --companions says otherwise: eight
// bring together chains that four leave in separate modes on large data
// (docs/explore-sampler.md has the measurements).
inline constexpr int kExploreCompanions = 8;

// `hapfine [--seed N] [--explore [--threads N] [--companions K] [--founders
// [--founder-lineages E]]] INPUTFILE`, `hapfine --help`, `hapfine --version`. Options may come before or after the input file; an argument after
// `--` is always the input file.
ProgramOptions parse_program_options(int argc, const char* const* argv);

}  // namespace hapfine
