// hapfine-prepare: writes a ready hapfine input file from a VCF/BCF of cases and controls
// (or a plain haplotype table) and a genetic map. The only place where a failure becomes a
// message on standard error and an exit status.
#include <htslib/hts_log.h>

#include <cstdio>
#include <string>

#include "prepare/prepare_command.h"
#include "prepare/prepare_options.h"

int main(int argc, char** argv) {
  using namespace hapfine::prepare;
  const Command cmd = parse_command_line(argc, argv);
  switch (cmd.kind) {
    case CommandKind::kHelp:
      std::fputs(usage_text().c_str(), stdout);
      return 0;
    case CommandKind::kVersion:
      std::fputs(version_text().c_str(), stdout);
      return 0;
    case CommandKind::kUsageError:
      std::fprintf(stderr, "hapfine-prepare: %s\nUsage: hapfine-prepare --vcf FILE ... -o INPUTFILE (see --help)\n",
                   cmd.problem.c_str());
      return kExitUsage;
    case CommandKind::kPrepare:
      break;
  }
  // Our own messages name the file and record; htslib's warnings would repeat them.
  hts_set_log_level(HTS_LOG_ERROR);
  Messages messages;
  const hapfine::Status status = run_prepare(cmd.options, messages);
  for (const std::string& w : messages.warnings) std::fprintf(stderr, "hapfine-prepare: %s\n", w.c_str());
  if (!status.is_ok()) {
    std::fprintf(stderr, "hapfine-prepare: %s", status.text().c_str());
    // A failure at a line of a file names it once more as compilers do, for editors.
    if (!status.diagnostic().empty()) std::fprintf(stderr, "%s\n", status.diagnostic().c_str());
    return status.exit_status();
  }
  std::fputs(messages.summary.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : hapfine::kExitFailure;
}
