// The eight result files of a run, named after the input file.
//
// A run writes them so that a refused input, an interrupt, a kill or a full disk never leaves
// one cut short. Nothing is created before the input has been read and checked. The sample
// trace (.dat) is then written as the run goes, so that it can be read while the run lasts.
// The log is held in memory: what it holds before the sampler starts (the parameters, the
// data, the starting states, the sampler's mode) replaces the earlier .log at once, and the
// complete log replaces that at the end. The summaries (.sig .hap .hin .hpf .mat .tre) are
// written at the end to temporaries beside their targets (see base/atomic_file.h), renamed
// into place only once every one of them is complete.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "base/status.h"
#include "base/text_output.h"

namespace hapfine {

// In the order in which the files are checked.
enum ResultFile { kDat, kLog, kSig, kHap, kHin, kHpf, kMat, kTre, kResultFileCount };

inline constexpr std::array<const char*, kResultFileCount> kResultExtensions = {".dat", ".log", ".sig", ".hap",
                                                                                ".hin", ".hpf", ".mat", ".tre"};

struct RunFiles {
  std::array<std::unique_ptr<TextOut>, kResultFileCount> files;
  // The input file's name when the files go to disk; empty when they stay in memory.
  std::string stem;
  // The files written to their temporaries and not yet renamed into place.
  std::array<bool, kResultFileCount> pending{};

  RunFiles() = default;
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;
  // Removes the temporaries of a run that did not finish.
  ~RunFiles();

  TextOut& operator[](ResultFile f) { return *files[f]; }
  std::string path(ResultFile f) const { return stem + kResultExtensions[f]; }
};

// Eight in-memory sinks. With a `stem` the run puts them on disk, named after it, through the
// calls below; without one they stay in memory and the calls below leave them alone.
void open_memory_files(RunFiles& files, const std::string& stem = {});

// Once the input is accepted: checks that every result file can be written (none is a
// directory, each temporary can be created) before any is touched, then creates (or
// truncates) the .dat, rw-rw-r-- before the umask, and replaces the .log with what the log
// holds so far. A file that can't be is named in the failure, in extension order.
Status start_run_files(RunFiles& files);

// Points the summary sinks at their temporaries.
Status open_summary_files(RunFiles& files);

// Closes the .dat, writes the log to its temporary and closes the temporaries in the order
// .dat, .log, .sig, .hap, .mat, .hpf, .hin, .tre; when all were written completely, renames
// them into place. Otherwise the first file that could not be written is reported by name,
// the temporaries are removed and the earlier files stay as they were.
Status finish_run_files(RunFiles& files);

}  // namespace hapfine
