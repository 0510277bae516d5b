// The bodies of the fuzz targets, as plain functions: the libFuzzer entry points call
// them, and so does the replay test of the normal build on every saved input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace hapfine::fuzz {

// The memory the program may believe it has: well inside the engine's limit of 2 GB, so
// that an input asking for more is refused with a message rather than reported as a crash.
inline constexpr double kMemoryCeiling = 512.0 * (1 << 20);

// Reads the bytes as an input file, exactly as the program reads one. Always returns 0; a
// broken invariant aborts the process so that the fuzzing engine records the input.
int fuzz_reader_one(const std::uint8_t* data, std::size_t size);

// Runs the bytes as an input file through the program's own run, capped to a few iterations
// and small tables, with the result files kept in memory. Returns 0, or aborts as above.
int fuzz_run_one(const std::uint8_t* data, std::size_t size);

// The same run by the exploring sampler (--explore), with 0 to 3 companion chains per chain
// on 1 or 2 threads as explore_choice picks them from the input's size.
int fuzz_explore_one(const std::uint8_t* data, std::size_t size);

// Runs the bytes as the VCF of hapfine-prepare through the whole converter (built only with
// htslib). Returns 0, or aborts as above.
int fuzz_prepare_vcf_one(const std::uint8_t* data, std::size_t size);

// Reads the bytes as the files a run leaves beside its input (split as fuzz_report.cpp
// describes) by hapfine-report's own readers, in memory, and renders an accepted run into the
// page and the summaries. Returns 0, or aborts as above.
int fuzz_report_one(const std::uint8_t* data, std::size_t size);

// The same, saying whether the report accepted the run (the replay test's check on the seeds).
bool fuzz_report_accepts(const std::uint8_t* data, std::size_t size);

// The program's input is a file, which the input can name as its own annotation file; so it
// is for both targets, which lets the annotation reader see fuzzed bytes too (in mRNA
// features hidden in label lines, whose rest the input reader skips). Written to the working
// directory as input.txt.
inline void write_input_file(const std::string& text) {
  std::FILE* f = std::fopen("input.txt", "wb");
  if (f == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// Aborts with a message on standard error when `holds` is false.
inline void require(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "Broken invariant: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace hapfine::fuzz
