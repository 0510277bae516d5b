// Fuzz target of a whole run: any bytes, run as an input file through the program's own
// code path with the iterations and table sizes capped and the result files in memory.
#include <memory>
#include <string>

#include "driver/program.h"
#include "driver/resources.h"
#include "driver/run_files.h"
#include "driver/status.h"
#include "driver/text_output.h"
#include "fuzz_targets.h"

namespace hapfine::fuzz {

namespace {

void open_memory_files(RunFiles& files) {
  for (auto& file : files.files) file = std::make_unique<TextOut>(6);
}

}  // namespace

int fuzz_run_one(const std::uint8_t* data, std::size_t size) {
  set_memory_ceiling(kMemoryCeiling);
  RunFiles files;
  open_memory_files(files);
  TextOut screen(4);
  const RunLimits limits;
  int exit_status = kExitOk;
  const Status status =
      run_input(std::string(reinterpret_cast<const char*>(data), size), files, screen, &limits, exit_status);
  if (status.is_ok()) {
    require(exit_status == kExitOk, "no interrupt reaches a capped run");
    require(screen.text().ends_with("Finished"), "a finished run says so");
    require(!files[kDat].text().empty() && !files[kMat].text().empty(), "a finished run writes its samples");
  } else {
    require(status.exit_status() != kExitOk && !status.text().empty(), "a failure has a message and a status");
  }
  return 0;
}

}  // namespace hapfine::fuzz

#ifdef HAPFINE_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return hapfine::fuzz::fuzz_run_one(data, size);
}
#endif
