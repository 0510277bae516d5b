// The progress line's text, and what it writes to its terminal (here a temporary file).
#include "driver/progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace hapfine {
namespace {

TEST(ProgressLine, SaysThePhaseIterationShareAndTimes) {
  EXPECT_EQ(progress_text(true, 250, 1000, 5, NAN), "burn-in  iteration 250/1000  25%  elapsed 0:05  left 0:15");
  EXPECT_EQ(progress_text(false, 15000, 25000, 90, 1.00231),
            "sampling  iteration 15000/25000  60%  elapsed 1:30  left 1:00  psrf 1.002");
  EXPECT_EQ(progress_text(true, 0, 10, 0, NAN), "burn-in  iteration 0/10  0%  elapsed 0:00  left ?");
  EXPECT_EQ(duration_text(3723), "1:02:03");
  EXPECT_EQ(duration_text(59.6), "1:00");
  EXPECT_EQ(duration_text(NAN), "?");
}

std::string file_text(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[256];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

TEST(ProgressLine, ClearsForTheScreenAndDrawsAgainAfter) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ProgressLine line = progress_line(f, 2, 4);
  progress_after_iteration(line, 0, NAN);  // the first iteration draws at once
  progress_clear(line);                    // the loop is about to write to the screen
  progress_after_iteration(line, 1, NAN);  // and the line comes back right after
  progress_after_iteration(line, 2, 1.5);  // too soon to draw again
  progress_after_iteration(line, 3, 1.25);  // the last iteration always draws
  progress_clear(line);
  const std::string text = file_text(f);
  std::fclose(f);
  const std::string clear = "\r\033[K";
  EXPECT_EQ(text.rfind(clear + "burn-in  iteration 1/4  25%", 0), 0u) << text;
  EXPECT_NE(text.find(clear + clear + "burn-in  iteration 2/4  50%"), std::string::npos) << text;
  EXPECT_EQ(text.find("iteration 3/4"), std::string::npos) << text;
  EXPECT_NE(text.find(clear + "sampling  iteration 4/4  100%"), std::string::npos) << text;
  EXPECT_NE(text.find("psrf 1.25" + clear), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - clear.size()), clear);
}

TEST(ProgressLine, WithoutATerminalDrawsNothing) {
  ProgressLine line = progress_line(nullptr, 2, 4);
  progress_after_iteration(line, 0, NAN);
  progress_clear(line);
  EXPECT_FALSE(line.shown);
}

}  // namespace
}  // namespace hapfine
