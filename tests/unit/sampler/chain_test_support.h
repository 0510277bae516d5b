// A run brought to the sampler's starting state from an input text, for tests of the moves.
// It is built as the program builds its runs, so the tests start from the program's state.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/text_output.h"
#include "sampler/context.h"
#include "sampler/explore/streams.h"
#include "sampler/move.h"
#include "sampler/run_setup.h"

namespace hapfine::testing_support {

struct TestRun : SamplerRun {
  TextOut screen{4};
  TextOut log;

  explicit TestRun(const std::string& text) {
    const Status status = build_run(text, log, screen, *this);
    EXPECT_TRUE(status.is_ok()) << status.text();
  }
};

// Makes `move` on chain c of the run, on the run's streams.
inline void make_move(MoveFunction move, RunContext& ctx, int c) {
  ChainContext chain = ctx.chain_context(c);
  move(chain);
}

// The same on streams of the chain's own, as the exploring sampler draws.
inline void make_move(MoveFunction move, RunContext& ctx, int c, ChainStreams& streams) {
  ChainContext chain = ctx.chain_context(c, streams.rng, streams.shuffle);
  move(chain);
}

}  // namespace hapfine::testing_support
