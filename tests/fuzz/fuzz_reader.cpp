// Fuzz target of the input reader: any bytes, read as an input file by readdata3 with the
// run log and the screen kept in memory.
#include <string>

#include "base/memory.h"
#include "base/random.h"
#include "base/scanner.h"
#include "base/status.h"
#include "base/text_output.h"
#include "fuzz_targets.h"
#include "input/reader.h"

namespace hapfine::fuzz {

namespace {

// What a successful read promises the rest of the run.
void check_read_input(const RunInput& run) {
  const ParameterSet& p = run.pset;
  require(p.nchrom >= 2 && p.nloci >= 1 && p.nchains >= 1, "positive sizes");
  const auto chains = static_cast<std::size_t>(p.nchains);
  require(p.startloc.size() == chains && p.mutage.size() == chains, "one location and age per chain");
  require(p.roothap.size() == chains && p.freqs.size() == chains, "one haplotype and table per chain");
  require(p.mapdist.size() == static_cast<std::size_t>(p.nloci) + 1, "one map position per marker");
  require(run.maxall.size() == static_cast<std::size_t>(p.nloci), "one largest allele per marker");
  require(p.segstarts.size() == static_cast<std::size_t>(run.numsegs), "one start per segment");
}

}  // namespace

int fuzz_reader_one(const std::uint8_t* data, std::size_t size) {
  set_memory_ceiling(kMemoryCeiling);
  std::string text(reinterpret_cast<const char*>(data), size);
  write_input_file(text);
  Scanner in(std::move(text));
  TextOut log(6);
  TextOut screen(4);
  RandomStream rng;
  RunInput run;
  const Status status = readdata3(in, log, screen, rng, run);
  if (status.is_ok()) {
    check_read_input(run);
  } else {
    require(status.exit_status() != kExitOk && !status.text().empty(), "a failure has a message and a status");
  }
  return 0;
}

}  // namespace hapfine::fuzz

#ifdef HAPFINE_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return hapfine::fuzz::fuzz_reader_one(data, size);
}
#endif
