// Building a run from the text of an input file.
#include "sampler/run_setup.h"

#include <utility>

#include "base/memory.h"
#include "base/scanner.h"
#include "input/reader.h"
#include "sampler/initialise.h"
#include "sampler/run_memory.h"

namespace hapfine {

// Turns input text into an initialised run, each step building on what the earlier ones left in
// `run`. The hook comes before the memory check, so parameters it changes are the ones checked.
// Founder conditions are set before the state is allocated from them, and the context that ties
// the members together must exist before the chains are initialised.
Status build_run(std::string input_text, TextOut& log, TextOut& screen, SamplerRun& run,
                 const AfterReading& after_reading, const ReadOptions& read_options, const FounderChoice& founders) {
  Scanner in(std::move(input_text));
  HAPFINE_TRY(readdata3(in, log, screen, run.rng, run.input, read_options));
  if (after_reading) HAPFINE_TRY(after_reading(run.input));
  HAPFINE_TRY(check_memory(run.input.pset, available_memory()));
  run.conditions = run_conditions(run.input);
  if (founders.on) run.conditions.founders = founder_prior(2 * run.input.pset.nchrom - 2, founders.expected);
  run.steps = input_steps(run.input.pset);
  HAPFINE_TRY(allocate_run_state(run.input, run.conditions, run.state));
  run.ctx = std::make_unique<RunContext>(
      RunContext{run.input, run.conditions, run.state, run.steps, run.rng, run.shuffle, screen});
  return initialise_chains(*run.ctx, run.input, log);
}

}  // namespace hapfine
