// Interrupt handling.
#include "driver/interrupt.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace hapfine {

namespace {

// Lock-free, so that the handler may set it and every sampler thread read it.
std::atomic<int> requested_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr char kAlreadyStopping[] =
    "hapfine: already stopping after this iteration; the summaries are being written (SIGKILL ends at once)\n";

extern "C" void request_stop(int signal) {
  int none = 0;
  if (requested_signal.compare_exchange_strong(none, signal)) return;
  // write(2) is safe in a handler; the text is only for a person who pressed Ctrl-C again.
  const ssize_t ignored = ::write(STDERR_FILENO, kAlreadyStopping, sizeof kAlreadyStopping - 1);
  static_cast<void>(ignored);
}

void handle(int signal) {
  struct sigaction action{};
  action.sa_handler = request_stop;
  sigemptyset(&action.sa_mask);
  // Reads and writes go on after the handler, as they did under std::signal.
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void install_stop_handlers() {
  handle(SIGINT);
  handle(SIGTERM);
}

int stop_signal() { return requested_signal.load(); }

}  // namespace hapfine
