// The run from start to end. Every phase returns a Status; this is the one place where a
// failure turns into its message and exit status.
#include "driver/program.h"

#include <cstdio>
#include <string>

#include "driver/run_files.h"
#include "driver/status.h"
#include "input/reader.h"
#include "input/scanner.h"
#include "sampler/random.h"

namespace hapfine {

namespace {

// Reads the whole input file; false when it can't be opened or read.
bool read_input_file(const char* path, std::string& text) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

Status run(int argc, const char* const* argv, TextOut& screen) {
  std::string text;
  if (argc < 2 || !read_input_file(argv[1], text)) {
    return Status::error(kExitFailure, "You haven't opened the input file yet.");
  }
  RunFiles files;
  HAPFINE_TRY(open_run_files(argv[1], files));

  Scanner in(std::move(text));
  RandomStream rng;
  RunInput input;
  HAPFINE_TRY(readdata3(in, files[kLog], screen, rng, input));

  HAPFINE_TRY(close_run_files(files));
  screen << "Finished";
  return Status::ok();
}

}  // namespace

int run_program(int argc, const char* const* argv, TextOut& screen) {
  const Status status = run(argc, argv, screen);
  if (!status.is_ok()) screen << status.text();
  screen.flush();
  return status.is_ok() ? kExitOk : status.exit_status();
}

}  // namespace hapfine
