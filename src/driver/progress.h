// The progress line that hapfine draws on standard error while the sampler runs, when
// standard error is a terminal: phase, iteration, percent done, elapsed and estimated time
// left, and the current convergence statistic. It never touches standard output or a
// result file; before the loop writes its screen lines the line is cleared, and it is drawn
// again after, so a terminal that shows both stays readable.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace hapfine {

struct ProgressLine {
  std::FILE* out = nullptr;  // the terminal; nullptr draws nothing
  int burn_in = 0;
  int total = 0;  // burn-in plus sampling iterations
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point last_draw;
  bool shown = false;         // the line is on the terminal now
  bool redraw_soon = false;   // cleared for the screen: draw again at the next iteration
  int last_iteration = -1;
  double last_psrf = 0;
};

// A line that draws on `out` (nullptr: a line that does nothing).
ProgressLine progress_line(std::FILE* out, int burn_in, int total);

// The text of the line: "sampling  iteration 15000/25000  60%  elapsed 0:03  left 0:02  psrf 1.002".
// `done` iterations of `total` have run; the time left is extrapolated from the elapsed time.
std::string progress_text(bool burn_in, long long done, long long total, double elapsed_seconds, double psrf);

// "0:07", "12:34", "1:02:03".
std::string duration_text(double seconds);

// Called after every iteration: looks at the clock only every 256 iterations and redraws
// at most five times a second (and right after a screen update).
void progress_after_iteration(ProgressLine& line, int iteration, double psrf);

// Clears the line from the terminal (before a screen update, and at the end of the loop).
void progress_clear(ProgressLine& line);

}  // namespace hapfine
