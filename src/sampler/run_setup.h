// The one place that builds a ready-to-run sampler from the text of an input file: the
// reader, the memory check, the chain state and its initialisation, the two random streams
// and the context that the moves work on. The program, the benchmarks, the tests and the
// fuzz targets all build their runs here, so a new check reaches every one of them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/random.h"
#include "base/status.h"
#include "base/text_output.h"
#include "input/parameters.h"
#include "input/reader.h"
#include "sampler/chain.h"
#include "sampler/conditions.h"
#include "sampler/context.h"
#include "sampler/steps.h"

namespace hapfine {

// A run and everything it owns. The context refers to the members, so a run stays where it
// was built.
struct SamplerRun {
  RandomStream rng;
  ShuffleStream shuffle;
  RunInput input;
  RunConditions conditions;
  StepSizes steps;
  RunState state;
  std::unique_ptr<RunContext> ctx;

  SamplerRun() = default;
  SamplerRun(const SamplerRun&) = delete;
  SamplerRun& operator=(const SamplerRun&) = delete;
};

// Called once the input has been read, before the memory check and any allocation: it may
// change the parameters or refuse the run.
using AfterReading = std::function<Status(RunInput&)>;

// Founder lineages (--founders, --founder-lineages E): asked for on the command line. E must
// lie in [0, 2n - 2) for the input's n leaves; the caller checks it once the input is read.
struct FounderChoice {
  bool on = false;
  double expected = 1;  // E, the further founder lineages expected a priori
};

// Reads `input_text` (the run log header to `log`, warnings to `screen`), checks the memory
// the run needs against what the machine has, derives the run's conditions and step sizes,
// allocates the chain state and brings every chain to its starting state. From then on the
// input is the samplers' to read, not to change. The context's screen is `screen`, which must outlive `run`.
// Every draw comes in the program's order: the reader's first, then the initialisation's.
// `read_options` change what the reader takes from the text (the seed, say); `founders` gives
// every chain founder-lineage marks, none set to begin with.
Status build_run(std::string input_text, TextOut& log, TextOut& screen, SamplerRun& run,
                 const AfterReading& after_reading = {}, const ReadOptions& read_options = {},
                 const FounderChoice& founders = {});

}  // namespace hapfine
