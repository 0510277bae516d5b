// Fuzz targets of a whole run: any bytes, run as an input file through the program's own
// code path with the iterations and table sizes capped and the result files in memory, by
// the default sampler (fuzz_run) or the exploring one with companions (fuzz_explore, the
// same file built with HAPFINE_FUZZ_EXPLORE).
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "base/memory.h"
#include "base/status.h"
#include "base/text_output.h"
#include "driver/program.h"
#include "driver/run_files.h"
#include "fuzz_targets.h"

namespace hapfine::fuzz {

namespace {

// The stored genealogy that "Read old file" 1 starts from is a second file that users edit:
// the bytes after a line "==> inmat.txt <==" become it, so that the fuzzing engine mutates it
// too. The reader stops at "Use sequence weights" 0 and never sees them. Without that line
// the genealogy found in the working directory at the first call is used.
constexpr std::string_view kGenealogyMark = "\n==> inmat.txt <==\n";

std::string read_file(const char* path) {
  std::string text;
  if (std::FILE* f = std::fopen(path, "rb")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

void write_stored_genealogy(const std::string& input) {
  static const std::string kDefault = read_file("inmat.txt");
  const std::size_t mark = input.find(kGenealogyMark);
  const std::string genealogy = mark == std::string::npos ? kDefault : input.substr(mark + kGenealogyMark.size());
  if (std::FILE* f = std::fopen("inmat.txt", "wb")) {
    std::fwrite(genealogy.data(), 1, genealogy.size(), f);
    std::fclose(f);
  }
}

int capped_run(const std::uint8_t* data, std::size_t size, const SamplerChoice& sampler) {
  set_memory_ceiling(kMemoryCeiling);
  RunFiles files;
  open_memory_files(files);
  TextOut screen(4);
  const RunLimits limits;
  int exit_status = kExitOk;
  std::string text(reinterpret_cast<const char*>(data), size);
  write_input_file(text);
  write_stored_genealogy(text);
  // No run file (the record is left out): the files stay in memory, and a capped run has no
  // command line to record.
  const Status status = run_input(std::move(text), files, screen, &limits, exit_status, {}, sampler);
  if (status.is_ok()) {
    require(exit_status == kExitOk, "no interrupt reaches a capped run");
    require(screen.text().ends_with("Finished"), "a finished run says so");
    require(!files[kDat].text().empty() && !files[kMat].text().empty(), "a finished run writes its samples");
    require(!sampler.explore || files[kLog].text().find("Sampler mode\nexplore\n") != std::string::npos,
            "an exploring run says so in its log");
  } else {
    require(status.exit_status() != kExitOk && !status.text().empty(), "a failure has a message and a status");
  }
  return 0;
}

// The size picks the companions, the threads and founder lineages (none, or one or two
// expected), so that the engine tries them all.
SamplerChoice explore_choice(std::size_t size) {
  const int founders = static_cast<int>(size / 8 % 3);
  return SamplerChoice{true, 1 + static_cast<int>(size / 4 % 2), static_cast<int>(size % 4), founders > 0,
                       static_cast<double>(founders), ""};
}

}  // namespace

int fuzz_run_one(const std::uint8_t* data, std::size_t size) {
  return capped_run(data, size, SamplerChoice{});
}

int fuzz_explore_one(const std::uint8_t* data, std::size_t size) {
  return capped_run(data, size, explore_choice(size));
}

}  // namespace hapfine::fuzz

#ifdef HAPFINE_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#ifdef HAPFINE_FUZZ_EXPLORE
  return hapfine::fuzz::fuzz_explore_one(data, size);
#else
  return hapfine::fuzz::fuzz_run_one(data, size);
#endif
}
#endif
