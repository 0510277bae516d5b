// hapfine-simulate end to end: the input it writes runs in hapfine as it is, the truth beside
// it is JSON, and a command line it can't use fails without leaving files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "harness.h"

namespace hapfine::e2e {
namespace {

RunResult simulate(const std::string& dir, const std::vector<std::string>& args) {
  return run_program(dir, HAPFINE_SIMULATE_BINARY, args);
}

TEST(SimulateCli, WritesAnInputThatHapfineRunsAndItsTruth) {
  const std::string dir = scratch_dir("simulate_runs");
  const RunResult made =
      simulate(dir, {"-o", "sim.txt", "--chromosomes", "12", "--markers", "6", "--seed", "4", "--chains", "2",
                     "--burnin", "20", "--iterations", "200", "--file-update", "10", "--screen-update", "100"});
  ASSERT_EQ(made.status, 0) << made.stdout_text;
  ASSERT_TRUE(file_exists(dir + "/sim.txt.truth.json"));
  const RunResult run = run_hapfine(dir, {"sim.txt"});
  EXPECT_EQ(run.status, 0) << run.stdout_text;
  EXPECT_NE(run.stdout_text.find("Finished"), std::string::npos);
  // The truth parses as JSON wherever python is at hand.
  if (std::system("python3 -c '' 2>/dev/null") == 0) {
    const std::string check =
        "python3 -c 'import json,sys; t=json.load(open(sys.argv[1])); "
        "assert 0 <= t[\"location\"] <= 0.02 and t[\"age\"] == 60' " +
        dir + "/sim.txt.truth.json";
    EXPECT_EQ(std::system(check.c_str()), 0);
  }
}

// With chromosomes of other origins the truth gives each case's origin, in the order of the
// input's disease lines, and the second founder's haplotype.
TEST(SimulateCli, TruthGivesEachChromosomesOrigin) {
  const std::string dir = scratch_dir("simulate_origins");
  const RunResult made = simulate(dir, {"-o", "sim.txt", "--chromosomes", "20", "--sporadic", "0.2",
                                        "--second-founder", "0.25", "--second-age", "30", "--seed", "5"});
  ASSERT_EQ(made.status, 0) << made.stdout_text;
  const std::string truth = read_file(dir + "/sim.txt.truth.json");
  EXPECT_NE(truth.find("\"origins\": [\""), std::string::npos) << truth;
  EXPECT_NE(truth.find("\"second_founder\": {\"location\": "), std::string::npos) << truth;
  if (std::system("python3 -c '' 2>/dev/null") == 0) {
    const std::string check =
        "python3 -c 'import json,sys; t=json.load(open(sys.argv[1])); o=t[\"origins\"]; "
        "assert len(o) == 20 and o.count(\"sporadic\") == 4 and o.count(\"second_founder\") == 5 "
        "and t[\"second_founder\"][\"age\"] == 30' " +
        dir + "/sim.txt.truth.json";
    EXPECT_EQ(std::system(check.c_str()), 0);
  }
  // Without them the truth has neither key.
  ASSERT_EQ(simulate(dir, {"-o", "plain.txt", "--seed", "5"}).status, 0);
  EXPECT_EQ(read_file(dir + "/plain.txt.truth.json").find("origins"), std::string::npos);
}

TEST(SimulateCli, SameSeedSameFiles) {
  const std::string dir = scratch_dir("simulate_same_seed");
  ASSERT_EQ(simulate(dir, {"-o", "a.txt", "--seed", "11"}).status, 0);
  ASSERT_EQ(simulate(dir, {"-o", "b.txt", "--seed", "11"}).status, 0);
  EXPECT_EQ(read_file(dir + "/a.txt"), read_file(dir + "/b.txt"));
  EXPECT_EQ(read_file(dir + "/a.txt.truth.json"), read_file(dir + "/b.txt.truth.json"));
}

TEST(SimulateCli, RefusesWhatItCanNotUseAndWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"--markers", "3"}, 2},                    // no output named
      {{"-o", "x.txt", "--nonsense", "1"}, 2},    // unknown option
      {{"-o", "x.txt", "--markers", "many"}, 2},  // not a number
      {{"-o", "x.txt", "--markers", "1"}, 1},     // outside its range
      {{"-o", "no/such/dir/x.txt"}, 1},           // can't be written
      // A location off the map, or not a number, is refused rather than drawn.
      {{"-o", "x.txt", "--location", "-0.1"}, 1},
      {{"-o", "x.txt", "--location", "nan"}, 1},
      {{"-o", "x.txt", "--location", "0.03"}, 1},
      {{"-o", "x.txt", "--location", "near"}, 2},
      // Settings the program would refuse in the input.
      {{"-o", "x.txt", "--steps", "5,-0.1,0.2,0.2,0.02"}, 1},
      {{"-o", "x.txt", "--alpha", "0"}, 1},
      {{"-o", "x.txt", "--chains", "0"}, 1},
  };
  for (const Case& c : cases) {
    const std::string dir = scratch_dir("simulate_refused");
    const RunResult r = simulate(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_TRUE(list_dir(dir).empty()) << c.args.back();
  }
}

TEST(SimulateCli, LocationOffTheMapNamesTheMap) {
  const std::string dir = scratch_dir("simulate_location");
  const RunResult r = simulate(dir, {"-o", "x.txt", "--map-length", "0.05", "--location", "-0.1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stderr_text,
            "hapfine-simulate: --location should lie on the map, from 0 to --map-length (0.05) Morgans.\n");
  // Both ends of the map are on it; -0 is 0.
  for (const char* at : {"0.05", "-0"}) {
    ASSERT_EQ(simulate(dir, {"-o", "x.txt", "--map-length", "0.05", "--location", at}).status, 0) << at;
    const std::string truth = read_file(dir + "/x.txt.truth.json");
    EXPECT_NE(truth.find(std::string("\"location\": ") + (at[0] == '-' ? "0," : "0.05,")), std::string::npos) << truth;
  }
}

}  // namespace
}  // namespace hapfine::e2e
