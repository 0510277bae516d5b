// Creating and closing the result files.
#include "driver/run_files.h"

#include <fcntl.h>
#include <unistd.h>

namespace hapfine {

namespace {

std::FILE* create_result_file(const std::string& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w");
  if (f == nullptr) ::close(fd);
  return f;
}

}  // namespace

Status open_run_files(const std::string& input_name, RunFiles& out) {
  for (int k = 0; k < kResultFileCount; ++k) {
    const std::string name = input_name + kResultExtensions[k];
    std::FILE* f = create_result_file(name);
    if (f == nullptr) {
      for (auto& file : out.files) {
        if (file) file->close();
      }
      return Status::error(kExitFailure, name + " can't be opened.");
    }
    out.files[k] = std::make_unique<TextOut>(f, name, 6);
  }
  return Status::ok();
}

Status close_run_files(RunFiles& files) {
  static constexpr std::array<ResultFile, kResultFileCount> kCloseOrder = {kDat, kLog, kSig, kHap,
                                                                           kMat, kHpf, kHin, kTre};
  Status first_failure;
  for (ResultFile f : kCloseOrder) {
    if (!files.files[f]) continue;
    if (!files[f].close() && first_failure.is_ok()) first_failure = write_failure(files[f]);
  }
  return first_failure;
}

}  // namespace hapfine
