// Interrupt handling.
#include "driver/interrupt.h"

#include <csignal>

namespace hapfine {

namespace {

volatile std::sig_atomic_t requested_signal = 0;

extern "C" void request_stop(int signal) {
  requested_signal = signal;
  // The next interrupt takes the default action and ends the process.
  std::signal(signal, SIG_DFL);
}

}  // namespace

void install_stop_handlers() {
  std::signal(SIGINT, request_stop);
  std::signal(SIGTERM, request_stop);
}

int stop_signal() { return requested_signal; }

}  // namespace hapfine
