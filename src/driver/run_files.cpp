// Creating, replacing and closing the result files.
#include "driver/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/atomic_file.h"

namespace hapfine {

namespace {

// Puts a run's result files on disk in three stages. The start stage probes the targets before it
// touches one, then opens the .dat directly and replaces the .log; the summary stage points the
// remaining sinks at temporaries; the finish stage moves the log to a temporary as well, closes
// everything and only then renames. The `pending` flags tie the stages to the destructor, which
// deletes the temporaries that were not renamed. With an empty stem the disk work is skipped.
constexpr int kFilePrecision = 6;

constexpr std::array<ResultFile, 6> kSummaries = {kSig, kHap, kHin, kHpf, kMat, kTre};

std::FILE* create_result_file(const std::string& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w");
  // A failed fdopen leaves the descriptor open, so it is still ours to close.
  if (f == nullptr) ::close(fd);
  return f;
}

bool is_directory(const std::string& name) {
  struct stat st{};
  return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when the temporary of `target` can be written. A new probe is removed again; one that
// is there already (left by a run that was killed) is kept, as the run will overwrite it.
bool temporary_can_be_written(const std::string& target) {
  const std::string tmp = partial_path(target);
  // O_EXCL makes success mean that this call created the file, so the unlink below can't remove
  // one that was there before.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return true;
  }
  if (errno != EEXIST) return false;
  fd = ::open(tmp.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

Status cannot_open(const std::string& name) { return Status::error(kExitFailure, name + " can't be opened."); }

// Points `files[f]` at the temporary of its target, with `text` written to it.
Status open_temporary(RunFiles& files, ResultFile f, const std::string& text = {}) {
  std::FILE* file = create_partial(files.path(f));
  if (file == nullptr) return cannot_open(files.path(f));
  files.files[f] = std::make_unique<TextOut>(file, files.path(f), kFilePrecision);
  // Set only after the sink exists, because the destructor calls close() through it for each
  // pending file.
  files.pending[f] = true;
  files[f] << text;
  return Status::ok();
}

}  // namespace

RunFiles::~RunFiles() {
  for (int k = 0; k < kResultFileCount; ++k) {
    if (!pending[k]) continue;
    files[k]->close();
    std::remove(partial_path(path(static_cast<ResultFile>(k))).c_str());
  }
}

void open_memory_files(RunFiles& files, const std::string& stem) {
  for (auto& file : files.files) file = std::make_unique<TextOut>(kFilePrecision);
  files.stem = stem;
}

Status start_run_files(RunFiles& files) {
  if (files.stem.empty()) return Status::ok();
  for (int k = 0; k < kResultFileCount; ++k) {
    const std::string name = files.path(static_cast<ResultFile>(k));
    if (is_directory(name)) return cannot_open(name);
    // The .dat is left out because it is opened in place, without a temporary.
    if (k != kDat && !temporary_can_be_written(name)) return cannot_open(name);
  }
  std::FILE* dat = create_result_file(files.path(kDat));
  if (dat == nullptr) return cannot_open(files.path(kDat));
  files.files[kDat] = std::make_unique<TextOut>(dat, files.path(kDat), kFilePrecision);
  return replace_file(files.path(kLog), files[kLog].text());
}

Status open_summary_files(RunFiles& files) {
  if (files.stem.empty()) return Status::ok();
  for (ResultFile f : kSummaries) HAPFINE_TRY(open_temporary(files, f));
  return Status::ok();
}

Status finish_run_files(RunFiles& files) {
  static constexpr std::array<ResultFile, kResultFileCount> kCloseOrder = {kDat, kLog, kSig, kHap,
                                                                           kMat, kHpf, kHin, kTre};
  if (!files.stem.empty()) {
    // The log's text moves from memory to its temporary.
    const std::string log = files[kLog].text();
    // The text was copied out first because open_temporary replaces the in-memory sink that held
    // it.
    HAPFINE_TRY(open_temporary(files, kLog, log));
  }
  Status first_failure;
  for (ResultFile f : kCloseOrder) {
    if (!files.files[f]) continue;
    // A failed close doesn't stop the loop: the other files are still closed, and the first
    // failure in close order is the one reported.
    if (!files[f].close() && first_failure.is_ok()) first_failure = write_failure(files[f]);
  }
  // Returns before any rename with the pending flags still set, which is what makes the destructor
  // remove the temporaries.
  HAPFINE_TRY(first_failure);
  for (ResultFile f : kCloseOrder) {
    if (!files.pending[f]) continue;
    files.pending[f] = false;
    HAPFINE_TRY(commit_partial(files.path(f)));
  }
  return Status::ok();
}

}  // namespace hapfine
