// The eight result files of a run, named after the input file.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "base/status.h"
#include "base/text_output.h"

namespace hapfine {

// In the order in which the files are opened.
enum ResultFile { kDat, kLog, kSig, kHap, kHin, kHpf, kMat, kTre, kResultFileCount };

inline constexpr std::array<const char*, kResultFileCount> kResultExtensions = {".dat", ".log", ".sig", ".hap",
                                                                                ".hin", ".hpf", ".mat", ".tre"};

struct RunFiles {
  std::array<std::unique_ptr<TextOut>, kResultFileCount> files;
  TextOut& operator[](ResultFile f) { return *files[f]; }
};

// Creates (or truncates) the result files, rw-rw-r-- before the umask, in extension order.
// When one can't be opened the files opened so far are closed and left on disk.
Status open_run_files(const std::string& input_name, RunFiles& out);

// Closes the files in the order .dat, .log, .sig, .hap, .mat, .hpf, .hin, .tre. A file that
// could not be written completely is reported by name.
Status close_run_files(RunFiles& files);

}  // namespace hapfine
