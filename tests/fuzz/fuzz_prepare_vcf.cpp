// Fuzz target of hapfine-prepare's VCF path: any bytes, as a VCF, BCF or anything htslib
// may take them for, go through the whole converter with fixed sample lists (S1 and S2
// cases, S3 and S4 controls) and a constant map rate. The result must be a Status: an
// input file written, or a failure with status 1, a message and no file left behind.
#include <htslib/hts_log.h>

#include <cstdio>
#include <string>

#include "base/status.h"
#include "fuzz_targets.h"
#include "prepare/prepare_command.h"

namespace hapfine::fuzz {

namespace {

bool exists(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

void write_bytes(const char* path, const std::string& bytes) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

int fuzz_prepare_vcf_one(const std::uint8_t* data, std::size_t size) {
  hts_set_log_level(HTS_LOG_OFF);
  if (!exists("prepare_cases.txt") || !exists("prepare_controls.txt")) {
    write_bytes("prepare_cases.txt", "S1\nS2\n");
    write_bytes("prepare_controls.txt", "S3\nS4\n");
  }
  write_bytes("prepare_calls.vcf", std::string(reinterpret_cast<const char*>(data), size));
  std::remove("prepare_input.txt");
  std::remove("prepare_input.txt.markers.tsv");

  prepare::Options o;
  o.vcf = "prepare_calls.vcf";
  o.cases = "prepare_cases.txt";
  o.controls = "prepare_controls.txt";
  o.has_cm_per_mb = true;
  o.cm_per_mb = 1;
  o.min_maf = 0;
  o.max_missing = 1;
  o.output = "prepare_input.txt";
  // The size picks the variants, so that the engine explores them all.
  o.multiallelic = size % 3 == 0;
  if (size % 2 == 1) o.region = "1:1-1000000";
  if (size % 5 == 0) o.carriers = prepare::Carriers::kOne;
  prepare::Messages messages;
  const Status status = prepare::run_prepare(o, messages);
  if (status.is_ok()) {
    require(exists("prepare_input.txt") && exists("prepare_input.txt.markers.tsv"), "both files written");
    require(!messages.summary.empty(), "a summary");
  } else {
    require(status.exit_status() == kExitFailure && !status.text().empty(), "a failure has a message and status 1");
    require(!exists("prepare_input.txt") && !exists("prepare_input.txt.markers.tsv"), "no output after a failure");
  }
  return 0;
}

}  // namespace hapfine::fuzz

#ifdef HAPFINE_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return hapfine::fuzz::fuzz_prepare_vcf_one(data, size);
}
#endif
