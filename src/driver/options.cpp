// Parsing the program's command line.
#include "driver/options.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace hapfine {

namespace {

// Starts from fresh options, so nothing parsed before the error reaches the caller.
ProgramOptions usage_error(std::string problem) {
  ProgramOptions o;
  o.action = ProgramOptions::kUsageError;
  o.problem = std::move(problem);
  return o;
}

// A seed in 1 .. 2^31 - 2, the range of the input's fixed seeds (as -N).
bool parse_seed(std::string_view text, std::int32_t& out) {
  long long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it cannot use, so comparing `end` with the end of the
  // text refuses "12x". It also takes no leading blank or '+', and an empty text is an error.
  if (ec != std::errc() || end != text.data() + text.size() || v < 1 || v > 2147483646) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

// An integer from `lowest` to `highest`.
bool parse_count(std::string_view text, int lowest, int highest, int& out) {
  long long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Reading into a long long lets a value just beyond int be compared with the bounds before it is
  // narrowed. `out` is written only on success.
  if (ec != std::errc() || end != text.data() + text.size() || v < lowest || v > highest) return false;
  out = static_cast<int>(v);
  return true;
}

// A finite number of at least 0 (E of --founder-lineages; its upper bound depends on the input).
bool parse_expected_lineages(std::string_view text, double& out) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars also accepts "inf" and "nan", hence the test for a finite value.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < 0) return false;
  out = v + 0.0;  // "-0" is 0, and the log says 0
  return true;
}

// The value of an option given as `--name VALUE` or `--name=VALUE`; false when it is missing.
bool option_value(std::string_view arg, std::string_view name, int argc, const char* const* argv, int& i,
                  std::string_view& value) {
  // The caller has already matched `arg` as the bare name or as the name followed by '='. In the
  // first form the next argument is consumed whatever it looks like: "--threads --explore" takes
  // "--explore" as the value, and parse_count then refuses it.
  if (arg == name) {
    if (i + 1 >= argc) return false;
    value = argv[++i];
  } else {
    // The 1 steps over the '='. "--threads=" gives an empty value, which counts as present here
    // and fails later as a number.
    value = arg.substr(name.size() + 1);
  }
  return true;
}

}  // namespace

// Arguments are handled from left to right and the first problem ends the parse. A repeated option
// with a value keeps the last one. A missing input file is not an error here: `input` is just left
// empty.
ProgramOptions parse_program_options(int argc, const char* const* argv) {
  ProgramOptions o;
  bool only_files = false;
  bool threads_given = false;
  bool companions_given = false;
  bool lineages_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" is not an option and is taken as the input name, as is an argument after "--"
    // even if it starts with a dash.
    const bool is_option = !only_files && arg.size() > 1 && arg[0] == '-';
    if (!is_option) {
      if (!o.input.empty()) return usage_error("one input file only (a second: " + std::string(arg) + ")");
      o.input = arg;
    } else if (arg == "--") {
      only_files = true;
    } else if (arg == "--help" || arg == "-h") {
      // Returns at once, so later arguments are not checked and the rules between options below do
      // not apply. An error further left has already been returned.
      o.action = ProgramOptions::kHelp;
      return o;
    } else if (arg == "--version") {
      o.action = ProgramOptions::kVersion;
      return o;
    } else if (arg == "--seed" || arg.starts_with("--seed=")) {
      std::string_view value;
      if (arg == "--seed") {
        if (i + 1 >= argc) return usage_error("--seed needs a value");
        value = argv[++i];
      } else {
        // 7 is the length of "--seed=".
        value = arg.substr(7);
      }
      if (!parse_seed(value, o.seed)) {
        return usage_error("--seed should be an integer from 1 to 2147483646, not " + std::string(value));
      }
    } else if (arg == "--explore") {
      o.explore = true;
    } else if (arg == "--threads" || arg.starts_with("--threads=")) {
      std::string_view value;
      if (!option_value(arg, "--threads", argc, argv, i, value)) return usage_error("--threads needs a value");
      if (!parse_count(value, 1, kMaxThreads, o.threads)) {
        return usage_error("--threads should be an integer from 1 to " + std::to_string(kMaxThreads) + ", not " +
                           std::string(value));
      }
      // Noted apart from the value, because the value alone cannot tell whether the user gave the
      // option.
      threads_given = true;
    } else if (arg == "--companions" || arg.starts_with("--companions=")) {
      std::string_view value;
      if (!option_value(arg, "--companions", argc, argv, i, value)) return usage_error("--companions needs a value");
      if (!parse_count(value, 0, kMaxCompanions, o.companions)) {
        return usage_error("--companions should be an integer from 0 to " + std::to_string(kMaxCompanions) +
                           ", not " + std::string(value));
      }
      companions_given = true;
    } else if (arg == "--founders") {
      o.founders = true;
    } else if (arg == "--founder-lineages" || arg.starts_with("--founder-lineages=")) {
      std::string_view value;
      if (!option_value(arg, "--founder-lineages", argc, argv, i, value)) {
        return usage_error("--founder-lineages needs a value");
      }
      if (!parse_expected_lineages(value, o.founder_lineages)) {
        return usage_error("--founder-lineages should be a number from 0 to below 2n - 2 (n the "
                           "genealogy's chromosomes), not " + std::string(value));
      }
      lineages_given = true;
    } else {
      return usage_error("unknown option " + std::string(arg));
    }
  }
  // These rules wait until the whole line is read, so "--threads 4 --explore" is as good as the
  // reverse order.
  if (threads_given && !o.explore) return usage_error("--threads needs --explore");
  if (companions_given && !o.explore) return usage_error("--companions needs --explore");
  if (o.founders && !o.explore) return usage_error("--founders needs --explore");
  // Together with the check above, this makes --founder-lineages depend on --explore as well.
  if (lineages_given && !o.founders) return usage_error("--founder-lineages needs --founders");
  // The exploring default applies only when no number was given, so an explicit "--companions 0"
  // stays 0.
  if (o.explore && !companions_given) o.companions = kExploreCompanions;
  return o;
}

}  // namespace hapfine
