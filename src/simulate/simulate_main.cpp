// hapfine-simulate: a data set simulated under the model, as a ready hapfine input with its
// truth beside it. The only place where a failure becomes a message and an exit status.
#include <cstdio>

#include "simulate/simulate_command.h"

int main(int argc, char** argv) {
  using namespace hapfine::simulate;
  const Command cmd = parse_command_line(argc, argv);
  switch (cmd.kind) {
    case Command::kHelp:
      std::fputs(usage_text().c_str(), stdout);
      return 0;
    case Command::kVersion:
      std::printf("hapfine-simulate %s\n", HAPFINE_VERSION);
      return 0;
    case Command::kUsageError:
      std::fprintf(stderr, "hapfine-simulate: %s\nUsage: hapfine-simulate -o FILE [options] (see --help)\n",
                   cmd.problem.c_str());
      return kExitUsage;
    case Command::kSimulate:
      break;
  }
  const hapfine::Status status = run_simulation(cmd);
  if (!status.is_ok()) {
    std::fprintf(stderr, "hapfine-simulate: %s", status.text().c_str());
    return status.exit_status();
  }
  return 0;
}
