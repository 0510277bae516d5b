// Drawing and clearing the progress line with the carriage return and the erase-line escape.
#include "driver/progress.h"

#include <cmath>

#include "base/text_output.h"

namespace hapfine {

namespace {

constexpr int kClockInterval = 256;  // iterations between two looks at the clock
constexpr double kRedrawSeconds = 0.2;
constexpr const char* kClearLine = "\r\033[K";

double seconds_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Iterations count from 0, so the number done is last_iteration + 1. With a burn-in of 1000,
// iteration 999 still reads "burn-in" with 1000 done, and iteration 1000 is the first to read
// "sampling".
void draw(ProgressLine& line, std::chrono::steady_clock::time_point now) {
  const bool burn_in = line.last_iteration < line.burn_in;
  const std::string text = progress_text(burn_in, line.last_iteration + 1, line.total,
                                         seconds_between(line.start, now), line.last_psrf);
  // Erasing first keeps the tail of a longer old text from showing behind a shorter new one.
  std::fputs(kClearLine, line.out);
  std::fputs(text.c_str(), line.out);
  std::fflush(line.out);
  line.shown = true;
  line.redraw_soon = false;
  line.last_draw = now;
}

}  // namespace

ProgressLine progress_line(std::FILE* out, int burn_in, int total) {
  ProgressLine line;
  line.out = out;
  line.burn_in = burn_in;
  line.total = total;
  line.start = std::chrono::steady_clock::now();
  line.last_draw = line.start;
  return line;
}

std::string duration_text(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return "?";
  // Rounding comes before the split, so 59.6 seconds becomes 60 and prints as "1:00", never as
  // "0:60".
  const long long whole = std::llround(seconds);
  const long long h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
  char buf[48];
  if (h > 0) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", h, m, s);
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", m, s);
  }
  return buf;
}

std::string progress_text(bool burn_in, long long done, long long total, double elapsed_seconds, double psrf) {
  const double share = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1;
  char percent[16];
  // The floor holds back 100% until the last iteration is done: 24999 of 25000 shows 99%, where
  // the format alone would round up.
  std::snprintf(percent, sizeof percent, "%.0f%%", std::floor(share * 100));
  std::string text = std::string(burn_in ? "burn-in" : "sampling") + "  iteration " + std::to_string(done) + "/" +
                     std::to_string(total) + "  " + percent + "  elapsed " + duration_text(elapsed_seconds);
  // Assumes that the remaining iterations run at the average pace so far: 15000 of 25000 done in 3
  // seconds leaves 3 * 10000 / 15000 = 2 seconds.
  const double left = done > 0 ? elapsed_seconds * static_cast<double>(total - done) / static_cast<double>(done) : NAN;
  text += "  left " + (done > 0 ? duration_text(left) : std::string("?"));
  if (!std::isnan(psrf)) text += "  psrf " + format_general(psrf, 4);
  return text;
}

void progress_after_iteration(ProgressLine& line, int iteration, double psrf) {
  if (line.out == nullptr) return;
  line.last_iteration = iteration;
  line.last_psrf = psrf;
  const bool last = iteration + 1 >= line.total;
  // A pending redraw and the last iteration skip the interval test, so neither waits for a
  // multiple of 256.
  if (!line.redraw_soon && !last && iteration % kClockInterval != 0) return;
  const auto now = std::chrono::steady_clock::now();
  // The test of shown lets iteration 0 draw at once, although last_draw still equals the start
  // time.
  if (line.redraw_soon || last || !line.shown || seconds_between(line.last_draw, now) >= kRedrawSeconds) {
    draw(line, now);
  }
}

void progress_clear(ProgressLine& line) {
  // A line that isn't showing stays as it is, so repeated calls are harmless and none asks for a
  // redraw before a first draw.
  if (line.out == nullptr || !line.shown) return;
  std::fputs(kClearLine, line.out);
  std::fflush(line.out);
  line.shown = false;
  line.redraw_soon = true;
}

}  // namespace hapfine
