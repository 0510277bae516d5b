// A run brought to the sampler's starting state from an input text, for tests of the moves.
#pragma once

#include <memory>
#include <string>

#include "driver/chainstate.h"
#include "driver/initialise.h"
#include "../test_model.h"
#include "sampler/context.h"

namespace hapfine::testing_support {

struct TestRun {
  RandomStream rng;
  ShuffleStream shuffle;
  RunInput input;
  ChainState state;
  TextOut screen{4};
  TextOut log;
  std::unique_ptr<RunContext> ctx;

  explicit TestRun(const std::string& text) {
    input = read_run(text, rng);
    EXPECT_TRUE(allocate_chain_state(input, state).is_ok());
    ctx = std::make_unique<RunContext>(RunContext{input, state, rng, shuffle, screen});
    const Status status = initialise_chains(*ctx, log);
    EXPECT_TRUE(status.is_ok()) << status.text();
  }
};

}  // namespace hapfine::testing_support
