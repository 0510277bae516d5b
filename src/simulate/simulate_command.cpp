// Options of hapfine-simulate and the writing of its two files.
#include "simulate/simulate_command.h"

#include <charconv>
#include <functional>
#include <map>

#include "base/atomic_file.h"

namespace hapfine::simulate {

namespace {

// Turns the command line into a Command and carries it out. A table maps each option's name to a
// setter, which reads the value's text into the model's or the run's settings. parse_command_line
// feeds the setters from left to right and reports only what it cannot read. Whether a number is
// in range is tested later, in run_simulation, before anything is simulated or written.
bool parse_int(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, out);
  // The whole text must be used up: "12x" stops at the x and is refused. A number too large for an
  // int comes back as an error code, and a leading space or plus sign is not accepted.
  return ec == std::errc() && p == end;
}

bool parse_double(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, out);
  // "nan" and "inf" do parse as doubles, so the range checks have to turn them away.
  return ec == std::errc() && p == end && !text.empty();
}

// "a,b,c,d,e" into five numbers.
bool parse_steps(const std::string& text, std::array<double, 5>& out) {
  std::size_t start = 0;
  for (int k = 0; k < 5; ++k) {
    const std::size_t comma = text.find(',', start);
    // The first four numbers must be followed by a comma and the fifth must not. "1,2,3,4" fails
    // at k = 3 and "1,2,3,4,5,6" at k = 4.
    if ((k < 4) != (comma != std::string::npos)) return false;
    if (!parse_double(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), out[k])) {
      return false;
    }
    // After the fifth number comma is npos and this wraps to 0, but the loop ends there and start
    // is not read again.
    start = comma + 1;
  }
  return true;
}

using Setter = std::function<bool(Command&, const std::string&)>;

// The setter keeps its own copy of the member pointer, so it stays valid in the table after this
// call. The three helpers below work the same way.
Setter int_option(int ModelSettings::*field) {
  return [field](Command& c, const std::string& v) { return parse_int(v, c.model.*field); };
}
Setter double_option(double ModelSettings::*field) {
  return [field](Command& c, const std::string& v) { return parse_double(v, c.model.*field); };
}
Setter run_int_option(int SimulatedInputSettings::*field) {
  return [field](Command& c, const std::string& v) { return parse_int(v, c.run.*field); };
}
Setter run_double_option(double SimulatedInputSettings::*field) {
  return [field](Command& c, const std::string& v) { return parse_double(v, c.run.*field); };
}

const std::map<std::string, Setter>& options() {
  // Built at the first call and shared by the later ones, so an iterator from one call can be
  // compared with end() from another.
  static const std::map<std::string, Setter> table = {
      {"--chromosomes", int_option(&ModelSettings::chromosomes)},
      {"--markers", int_option(&ModelSettings::markers)},
      {"--map-length", double_option(&ModelSettings::map_length)},
      {"--location",
       [](Command& c, const std::string& v) {
         // Read into a local first, so that the location stays unset unless the text is a number.
         // An unset location is drawn by simulate_data.
         double x = 0;
         if (!parse_double(v, x)) return false;
         c.model.location = x;
         return true;
       }},
      {"--age",
       [](Command& c, const std::string& v) {
         // The flag is set anew each time, so a later "--age 60" undoes an earlier "--age prior".
         c.model.age_from_prior = v == "prior";
         return c.model.age_from_prior || parse_double(v, c.model.age);
       }},
      {"--sporadic", double_option(&ModelSettings::sporadic_share)},
      {"--second-founder", double_option(&ModelSettings::second_founder_share)},
      {"--second-age",
       [](Command& c, const std::string& v) {
         // Left unset, the second founder takes the first's age; the location below works alike.
         double age = 0;
         if (!parse_double(v, age)) return false;
         c.model.second_age = age;
         return true;
       }},
      {"--second-location",
       [](Command& c, const std::string& v) {
         double x = 0;
         if (!parse_double(v, x)) return false;
         c.model.second_location = x;
         return true;
       }},
      {"--growth", double_option(&ModelSettings::growth_rate)},
      {"--sampled", double_option(&ModelSettings::proportion_sampled)},
      {"--controls", int_option(&ModelSettings::controls)},
      {"--alleles", int_option(&ModelSettings::alleles)},
      {"--min-frequency", double_option(&ModelSettings::min_frequency)},
      {"--seed", [](Command& c, const std::string& v) { return parse_int(v, c.model.seed); }},
      {"--chains", run_int_option(&SimulatedInputSettings::chains)},
      {"--burnin", run_int_option(&SimulatedInputSettings::burnin)},
      {"--iterations", run_int_option(&SimulatedInputSettings::iterations)},
      {"--screen-update", run_int_option(&SimulatedInputSettings::screen_update)},
      {"--file-update", run_int_option(&SimulatedInputSettings::file_update)},
      {"--bars", run_int_option(&SimulatedInputSettings::histogram_bars)},
      {"--alpha", run_double_option(&SimulatedInputSettings::alpha)},
      {"--age-low", run_double_option(&SimulatedInputSettings::age_low)},
      {"--age-high", run_double_option(&SimulatedInputSettings::age_high)},
      {"--run-seed", [](Command& c, const std::string& v) { return parse_int(v, c.run.run_seed); }},
      {"--steps",
       [](Command& c, const std::string& v) {
         // Without this, input_text would replace the second number given with map length / 25.
         c.run.location_step_from_map = false;
         return parse_steps(v, c.run.steps);
       }},
  };
  return table;
}

// Starts from a fresh Command, so nothing read from earlier options is carried along.
Command only(Command::Kind kind, std::string problem = {}) {
  Command c;
  c.kind = kind;
  c.problem = std::move(problem);
  return c;
}

Command usage_error(std::string problem) {
  return only(Command::kUsageError, std::move(problem));
}

}  // namespace

// When an option is repeated, the last value stands. The first argument that cannot be handled
// ends the parsing.
Command parse_command_line(int argc, const char* const* argv) {
  Command cmd;
  bool seed_given = false;
  bool run_seed_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Seen only where an option is expected: in "-o --help" the second word is the file name.
    if (arg == "--help" || arg == "-h") return only(Command::kHelp);
    if (arg == "--version") return only(Command::kVersion);
    const bool is_output = arg == "-o" || arg == "--out";
    const auto option = options().find(arg);
    if (!is_output && option == options().end()) return usage_error("unknown option " + arg);
    if (i + 1 >= argc) return usage_error(arg + " needs a value");
    // Taken as it stands, even with a leading dash, so "--location -0.1" is read here and refused
    // by the range check.
    const std::string value = argv[++i];
    if (is_output) {
      cmd.output = value;
    } else if (!option->second(cmd, value)) {
      return usage_error("could not read the value \"" + value + "\" of " + arg);
    }
    // Remembers that the option was given, since a seed equal to its default could not be told
    // from an absent one.
    seed_given |= arg == "--seed";
    run_seed_given |= arg == "--run-seed";
  }
  if (cmd.output.empty()) return usage_error("name the input file to write with -o FILE");
  // One seed is enough for a replicate: the run gets the data's unless told otherwise.
  if (seed_given && !run_seed_given) cmd.run.run_seed = cmd.model.seed;
  // The age options fill the run's settings only. The prior age is drawn from the model's, so the
  // bounds are copied once all options are read, whatever their order.
  cmd.model.age_low = cmd.run.age_low;
  cmd.model.age_high = cmd.run.age_high;
  // Until this line kind holds its default, kUsageError.
  cmd.kind = Command::kSimulate;
  return cmd;
}

// The defaults shown are typed by hand, so a change to those in SimulatedInputSettings, such as
// burnin = 10000, has to be repeated here.
std::string usage_text() {
  return "Usage: hapfine-simulate -o FILE [options]\n"
         "       hapfine-simulate --help | --version\n"
         "\n"
         "Simulates disease chromosomes under the model hapfine fits and writes FILE, a ready\n"
         "hapfine input (haplotypes, the whole map as search interval), and FILE.truth.json\n"
         "with the location and age they were simulated with and the flanking markers.\n"
         "\n"
         "The data (default):\n"
         "  --chromosomes N (40)   --markers L (14)   --map-length MORGANS (0.02)\n"
         "  --location MORGANS (drawn uniformly over the map)   --age GENERATIONS (60), or prior:\n"
         "      drawn from the model's prior of the age between --age-low and --age-high\n"
         "  --growth R (0.05)   --sampled P (0.01)   --controls N (150 haplotypes)\n"
         "  --alleles K (2 per marker)   --min-frequency F (0.05)   --seed S (1)\n"
         "Disease chromosomes of other origins (shares of --chromosomes, default 0):\n"
         "  --sporadic F   drawn from the background frequencies (phenocopies, private mutations)\n"
         "  --second-founder F   descending from a second founder with a haplotype of its own,\n"
         "      --second-age GENERATIONS (the first's) and --second-location MORGANS (the first's);\n"
         "      the cases are written in an order drawn from the seed, their origins in FILE.truth.json\n"
         "The run the input asks for:\n"
         "  --chains (4)   --burnin (10000)   --iterations (100000)   --file-update (100)\n"
         "  --screen-update (10000)   --bars (40)   --alpha (0.05)   --age-low (10)\n"
         "  --age-high (500)   --run-seed S (the data's seed)\n"
         "  --steps TREE,LOCATION,ANCESTRAL,INTERNAL,FREQUENCIES (5,MAP/25,0.2,0.2,0.02)\n";
}

// The checks come before simulate_data, which relies on them: draw_positions, for one, sets a
// first and a last marker and so needs the list not to be empty.
Status run_simulation(const Command& cmd) {
  HAPFINE_TRY(check_model_settings(cmd.model));
  HAPFINE_TRY(check_run_settings(cmd.run, cmd.model.map_length));
  const SimulatedData data = simulate_data(cmd.model);
  // Both texts come from the same data, so the truth matches the input. They are written one after
  // the other, and the status of the second is the result.
  HAPFINE_TRY(write_file_atomically(cmd.output, input_text(data, cmd.model, cmd.run)));
  return write_file_atomically(cmd.output + ".truth.json", truth_json(data, cmd.model));
}

}  // namespace hapfine::simulate
