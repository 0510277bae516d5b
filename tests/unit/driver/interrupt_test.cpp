// The interrupt handlers: the first SIGINT or SIGTERM asks for the stop and gives the exit
// status; later ones, of either kind, are ignored and only say so on standard error. Each
// case runs in a child process, as the stop it asks for would stop every later run here.
#include "driver/interrupt.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <vector>

namespace hapfine {
namespace {

struct SignalCase {
  const char* name;
  std::vector<int> sent;
  int kept;
};

class StopHandlers : public testing::TestWithParam<SignalCase> {};

TEST_P(StopHandlers, KeepTheFirstSignalAndOutliveTheRest) {
  const SignalCase& c = GetParam();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_stop_handlers();
        if (stop_signal() != 0) std::_Exit(2);
        for (int signal : c.sent) std::raise(signal);  // raise returns after the handler has run
        std::_Exit(stop_signal() == c.kept ? 0 : 1);
      },
      testing::ExitedWithCode(0), c.sent.size() > 1 ? "already stopping after this iteration" : "");
}

INSTANTIATE_TEST_SUITE_P(Interrupt, StopHandlers,
                         testing::Values(SignalCase{"one_sigint", {SIGINT}, SIGINT},
                                         SignalCase{"one_sigterm", {SIGTERM}, SIGTERM},
                                         SignalCase{"two_sigint", {SIGINT, SIGINT}, SIGINT},
                                         SignalCase{"three_sigterm", {SIGTERM, SIGTERM, SIGTERM}, SIGTERM},
                                         SignalCase{"sigint_then_sigterm", {SIGINT, SIGTERM}, SIGINT},
                                         SignalCase{"sigterm_then_sigint", {SIGTERM, SIGINT}, SIGTERM}),
                         [](const testing::TestParamInfo<SignalCase>& p) { return p.param.name; });

}  // namespace
}  // namespace hapfine
