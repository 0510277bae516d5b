// Whole-file writes through a temporary file and a rename.
#include "base/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hapfine {

Status write_file_atomically(const std::string& path, const std::string& text) {
  // The process id keeps two jobs that write the same file from sharing a temporary.
  const std::string tmp = path + ".tmp" + std::to_string(static_cast<long>(getpid()));
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return Status::error(kExitFailure, "cannot create " + tmp + ": " + std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int write_errno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    std::remove(tmp.c_str());
    return Status::error(kExitFailure, "cannot write " + tmp + ": " + std::strerror(written ? errno : write_errno));
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    std::remove(tmp.c_str());
    return Status::error(kExitFailure, "cannot rename " + tmp + " to " + path + ": " + std::strerror(e));
  }
  return Status::ok();
}

}  // namespace hapfine
