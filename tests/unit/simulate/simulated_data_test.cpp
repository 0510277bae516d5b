#include "simulate/simulated_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/flanking_markers.h"
#include "simulate/input_writer.h"
#include "simulate/simulate_command.h"

namespace hapfine::simulate {
namespace {

TEST(SimulatedData, SameSeedSameDataOtherSeedOtherData) {
  ModelSettings s;
  const SimulatedData a = simulate_data(s);
  const SimulatedData b = simulate_data(s);
  EXPECT_EQ(a.cases, b.cases);
  EXPECT_EQ(a.controls, b.controls);
  EXPECT_EQ(a.positions, b.positions);
  s.seed = 2;
  const SimulatedData c = simulate_data(s);
  EXPECT_NE(a.cases, c.cases);
  EXPECT_NE(a.location, c.location);
}

TEST(SimulatedData, ShapesMapAndFrequencies) {
  ModelSettings s;
  s.chromosomes = 25;
  s.markers = 9;
  s.controls = 30;
  s.alleles = 3;
  s.min_frequency = 0.1;
  s.map_length = 0.05;
  const SimulatedData d = simulate_data(s);
  ASSERT_EQ(d.cases.size(), 25u);
  ASSERT_EQ(d.controls.size(), 30u);
  ASSERT_EQ(d.positions.size(), 9u);
  EXPECT_EQ(d.positions.front(), 0);
  EXPECT_EQ(d.positions.back(), 0.05);
  EXPECT_TRUE(std::is_sorted(d.positions.begin(), d.positions.end()));
  EXPECT_GE(d.location, 0);
  EXPECT_LE(d.location, 0.05);
  for (const auto& f : d.frequencies) {
    ASSERT_EQ(f.size(), 3u);
    EXPECT_NEAR(std::accumulate(f.begin(), f.end(), 0.0), 1.0, 1e-12);
    for (double v : f) EXPECT_GE(v, 0.1);
  }
  for (const auto* table : {&d.cases, &d.controls}) {
    for (const auto& h : *table) {
      ASSERT_EQ(h.size(), 9u);
      for (int a : h) {
        EXPECT_GE(a, 1);
        EXPECT_LE(a, 3);
      }
    }
  }
}

// On a map so short that no crossover falls on it, every disease chromosome still carries
// the haplotype the mutation arose on.
TEST(SimulatedData, WithoutCrossoversEveryCaseIsTheAncestralHaplotype) {
  ModelSettings s;
  s.map_length = 1e-12;
  s.markers = 6;
  const SimulatedData d = simulate_data(s);
  for (const auto& h : d.cases) EXPECT_EQ(h, d.ancestral);
}

// Near the mutation the cases share the ancestral alleles far more often than background
// chromosomes do; that excess is what a mapper reads. A case keeps the ancestral allele at a
// marker d Morgans away when no crossover fell between them over its lineage of about the
// mutation's age: exp(-60 d), 0.79 at d = 0.004.
TEST(SimulatedData, CasesShareTheAncestralAllelesNextToTheMutation) {
  ModelSettings s;
  s.chromosomes = 100;
  s.controls = 400;
  s.location = 0.0101;
  s.seed = 7;
  const SimulatedData d = simulate_data(s);
  const Flanks f = flanking_markers(d.positions, d.location, MarkerAtPosition::kLeft);
  const auto share = [&](const std::vector<std::vector<int>>& rows, int marker) {
    double same = 0;
    for (const auto& h : rows) same += h[marker - 1] == d.ancestral[marker - 1];
    return same / static_cast<double>(rows.size());
  };
  for (int marker : {f.left, f.right}) {
    EXPECT_GT(share(d.cases, marker), 0.7) << "marker " << marker;
    EXPECT_GT(share(d.cases, marker), share(d.controls, marker) + 0.2) << "marker " << marker;
  }
}

// Chromosomes of other origins: the counts are the shares rounded, every case is labelled,
// the order mixes them, and without crossovers a second founder's chromosomes carry its
// haplotype as the founder's carry the founder's.
TEST(SimulatedData, ChromosomesOfOtherOriginsAreLabelledAndMixed) {
  ModelSettings s;
  s.chromosomes = 40;
  s.sporadic_share = 0.2;
  s.second_founder_share = 0.3;
  s.second_age = 30;
  s.map_length = 1e-12;
  const OriginCounts counts = origin_counts(s);
  EXPECT_EQ(counts.sporadic, 8);
  EXPECT_EQ(counts.second_founder, 12);
  EXPECT_EQ(counts.founder, 20);
  const SimulatedData d = simulate_data(s);
  ASSERT_EQ(d.cases.size(), 40u);
  ASSERT_EQ(d.origins.size(), 40u);
  EXPECT_EQ(d.second_age, 30);
  EXPECT_EQ(d.second_location, d.location);
  int founder = 0;
  int second = 0;
  int first_other = -1;
  for (std::size_t k = 0; k < d.cases.size(); ++k) {
    if (d.origins[k] == Origin::kFounder) {
      ++founder;
      EXPECT_EQ(d.cases[k], d.ancestral) << k;
    } else if (first_other < 0) {
      first_other = static_cast<int>(k);
    }
    if (d.origins[k] == Origin::kSecondFounder) {
      ++second;
      EXPECT_EQ(d.cases[k], d.second_ancestral) << k;
    }
  }
  EXPECT_EQ(founder, 20);
  EXPECT_EQ(second, 12);
  EXPECT_LT(first_other, 20);  // not all founder chromosomes first
  EXPECT_EQ(simulate_data(s).cases, d.cases);

  // Without other origins every case is the founder's and the data are as before.
  ModelSettings plain;
  const SimulatedData p = simulate_data(plain);
  EXPECT_EQ(p.origins, std::vector<Origin>(40, Origin::kFounder));
  EXPECT_TRUE(p.second_ancestral.empty());
}

TEST(SimulatedData, SettingsOutsideTheirRangeAreRefused) {
  struct Case {
    void (*change)(ModelSettings&);
    const char* message;
  };
  const Case cases[] = {
      {[](ModelSettings& s) { s.chromosomes = 1; }, "--chromosomes"},
      {[](ModelSettings& s) { s.markers = 100; }, "--markers"},
      {[](ModelSettings& s) { s.map_length = 0; }, "--map-length"},
      {[](ModelSettings& s) { s.location = 0.5; }, "--location"},
      // Given and off the map is refused, never read as "draw one".
      {[](ModelSettings& s) { s.location = -0.1; }, "--location should lie on the map, from 0 to --map-length (0.02)"},
      {[](ModelSettings& s) { s.location = std::nan(""); }, "--location"},
      {[](ModelSettings& s) { s.location = -HUGE_VAL; }, "--location"},
      {[](ModelSettings& s) { s.age = -1; }, "--age"},
      {[](ModelSettings& s) { s.growth_rate = 0; }, "--growth"},
      {[](ModelSettings& s) { s.proportion_sampled = 2; }, "--sampled"},
      {[](ModelSettings& s) { s.controls = 0; }, "--controls"},
      {[](ModelSettings& s) { s.alleles = 1; }, "--alleles"},
      {[](ModelSettings& s) { s.min_frequency = 0.5; }, "--min-frequency"},
      {[](ModelSettings& s) { s.seed = 0; }, "--seed"},
      {[](ModelSettings& s) { s.age_from_prior = true, s.age_low = 500; }, "--age prior"},
      {[](ModelSettings& s) { s.sporadic_share = -0.1; }, "--sporadic"},
      {[](ModelSettings& s) { s.second_founder_share = std::nan(""); }, "--second-founder"},
      {[](ModelSettings& s) { s.sporadic_share = 0.5, s.second_founder_share = 0.5; }, "at least 2 chromosomes"},
      {[](ModelSettings& s) { s.second_founder_share = 0.025; }, "(it gives 1)"},  // 1 of 40
      {[](ModelSettings& s) { s.second_founder_share = 0.2, s.second_age = 0; }, "--second-age"},
      {[](ModelSettings& s) { s.second_founder_share = 0.2, s.second_location = 0.03; }, "--second-location"},
  };
  EXPECT_TRUE(check_model_settings(ModelSettings{}).is_ok());
  for (const Case& c : cases) {
    ModelSettings s;
    c.change(s);
    const Status status = check_model_settings(s);
    EXPECT_FALSE(status.is_ok()) << c.message;
    EXPECT_NE(status.text().find(c.message), std::string::npos) << status.text();
  }
}

// The run settings get the bounds that hapfine's reader and set-up put on them, so that the
// simulator never writes an input the program refuses.
TEST(SimulateInput, RunSettingsOutsideWhatTheProgramTakesAreRefused) {
  struct Case {
    void (*change)(SimulatedInputSettings&);
    const char* message;
  };
  const Case cases[] = {
      {[](SimulatedInputSettings& r) { r.chains = 0; }, "--chains should be between 1 and 100000."},
      {[](SimulatedInputSettings& r) { r.burnin = 0; }, "--burnin and --iterations"},
      {[](SimulatedInputSettings& r) { r.iterations = -5; }, "--burnin and --iterations"},
      {[](SimulatedInputSettings& r) { r.iterations = 2147483647; }, "below 2147483648 together"},
      {[](SimulatedInputSettings& r) { r.file_update = 0; }, "--screen-update and --file-update"},
      {[](SimulatedInputSettings& r) { r.histogram_bars = 0; }, "--bars"},
      {[](SimulatedInputSettings& r) { r.alpha = std::nan(""); }, "--alpha should lie in (0, 1]."},
      {[](SimulatedInputSettings& r) { r.alpha = 1.5; }, "--alpha"},
      {[](SimulatedInputSettings& r) { r.age_low = -1; }, "--age-low and --age-high"},
      {[](SimulatedInputSettings& r) { r.age_high = 10; }, "--age-low and --age-high"},
      {[](SimulatedInputSettings& r) { r.age_high = HUGE_VAL; }, "--age-low and --age-high"},
      // A negative location step was once taken to mean "from the map".
      {[](SimulatedInputSettings& r) { r.steps[1] = -0.1, r.location_step_from_map = false; },
       "--steps should be five"},
      {[](SimulatedInputSettings& r) { r.steps[4] = std::nan(""); }, "--steps should be five"},
      {[](SimulatedInputSettings& r) { r.steps[1] = 0.6, r.location_step_from_map = false; }, "the location step"},
      {[](SimulatedInputSettings& r) { r.run_seed = 0; }, "--run-seed"},
  };
  EXPECT_TRUE(check_run_settings(SimulatedInputSettings{}, 0.02).is_ok());
  for (const Case& c : cases) {
    SimulatedInputSettings r;
    c.change(r);
    const Status status = check_run_settings(r, 0.02);
    EXPECT_EQ(status.exit_status(), 1) << c.message;
    EXPECT_NE(status.text().find(c.message), std::string::npos) << status.text();
  }
  // The location step from the map is map length / 25: 12.5 Morgans give 0.5, the most.
  EXPECT_TRUE(check_run_settings(SimulatedInputSettings{}, 12.5).is_ok());
  EXPECT_NE(check_run_settings(SimulatedInputSettings{}, 12.6).text().find("--map-length beyond 12.5 Morgans"),
            std::string::npos);
  SimulatedInputSettings given;
  given.steps[1] = 0.5;
  given.location_step_from_map = false;
  EXPECT_TRUE(check_run_settings(given, 100).is_ok());
}

TEST(SimulateCommand, ParsesOptionsAndRefusesBadOnes) {
  const char* good[] = {"hapfine-simulate", "-o", "x.txt",   "--chromosomes",       "30",
                        "--seed",           "9",  "--steps", "1,0.001,0.2,0.3,0.04"};
  const Command cmd = parse_command_line(9, good);
  ASSERT_EQ(cmd.kind, Command::kSimulate) << cmd.problem;
  EXPECT_EQ(cmd.output, "x.txt");
  EXPECT_EQ(cmd.model.chromosomes, 30);
  EXPECT_EQ(cmd.run.run_seed, 9);  // the run takes the data's seed
  EXPECT_EQ(cmd.run.steps[3], 0.3);
  EXPECT_FALSE(cmd.run.location_step_from_map);
  EXPECT_FALSE(cmd.model.age_from_prior);
  EXPECT_FALSE(cmd.model.location.has_value());  // drawn

  // A location that reads as a number is kept as given, for check_model_settings to judge.
  for (const char* value : {"-0.1", "nan", "0.01"}) {
    const char* located[] = {"hapfine-simulate", "-o", "x.txt", "--location", value};
    const Command at = parse_command_line(5, located);
    ASSERT_EQ(at.kind, Command::kSimulate) << value;
    ASSERT_TRUE(at.model.location.has_value()) << value;
    EXPECT_EQ(std::isnan(*at.model.location), std::string(value) == "nan") << value;
  }

  const char* prior[] = {"hapfine-simulate", "-o", "x.txt", "--age", "prior", "--age-low", "20"};
  const Command drawn = parse_command_line(7, prior);
  ASSERT_EQ(drawn.kind, Command::kSimulate) << drawn.problem;
  EXPECT_TRUE(drawn.model.age_from_prior);
  EXPECT_EQ(drawn.model.age_low, 20);  // the run's bounds are the prior's
  EXPECT_EQ(drawn.model.age_high, 500);

  struct Case {
    std::vector<const char*> args;
    const char* problem;
  };
  const Case bad[] = {
      {{"hapfine-simulate"}, "-o FILE"},
      {{"hapfine-simulate", "-o", "x", "--bogus", "1"}, "unknown option --bogus"},
      {{"hapfine-simulate", "-o", "x", "--markers"}, "needs a value"},
      {{"hapfine-simulate", "-o", "x", "--markers", "1.5"}, "\"1.5\" of --markers"},
      {{"hapfine-simulate", "-o", "x", "--steps", "1,2,3"}, "of --steps"},
      {{"hapfine-simulate", "-o", "x", "--age", "old"}, "\"old\" of --age"},
  };
  for (const Case& c : bad) {
    const Command parsed = parse_command_line(static_cast<int>(c.args.size()), c.args.data());
    EXPECT_EQ(parsed.kind, Command::kUsageError);
    EXPECT_NE(parsed.problem.find(c.problem), std::string::npos) << parsed.problem;
  }
}

// The prior of the age for 10 chromosomes, growth 0.05, 1% sampled, over [10, 500]: its
// median, 98.88, comes from an independent finer sum (the sampler's statistical tests use
// the same value).
TEST(SimulatedData, AgesFromThePriorFollowItsDistributionFunction) {
  ModelSettings s;
  s.chromosomes = 10;
  s.age_from_prior = true;
  EXPECT_DOUBLE_EQ(prior_age_quantile(s, 0), 10);
  EXPECT_DOUBLE_EQ(prior_age_quantile(s, 1), 500);
  EXPECT_NEAR(prior_age_quantile(s, 0.5), 98.88, 0.2);
  double previous = 10;
  for (double u = 0.05; u < 1; u += 0.05) {
    const double age = prior_age_quantile(s, u);
    EXPECT_GT(age, previous) << u;
    previous = age;
  }
  // A replicate's age is the quantile of one draw, and the same seed gives the same age.
  s.chromosomes = 40;
  const SimulatedData a = simulate_data(s);
  EXPECT_GT(a.age, 10);
  EXPECT_LT(a.age, 500);
  EXPECT_EQ(simulate_data(s).age, a.age);
  s.seed = 2;
  EXPECT_NE(simulate_data(s).age, a.age);
  // Without it, the age given, and the other draws as before.
  ModelSettings fixed;
  EXPECT_EQ(simulate_data(fixed).age, 60);
}

TEST(SimulateInput, TruthNamesTheFlankingMarkers) {
  SimulatedData d;
  d.positions = {0, 0.01, 0.02};
  d.location = 0.015;
  d.age = 60;
  d.ancestral = {1, 2, 1};
  ModelSettings m;
  m.markers = 3;
  const std::string json = truth_json(d, m);
  EXPECT_NE(json.find("\"location\": 0.015,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"left_marker\": 2"), std::string::npos);
  EXPECT_NE(json.find("\"right_marker\": 3"), std::string::npos);
  // A location at a marker lies in the interval that marker begins; beyond the last one
  // there is no right marker.
  d.location = 0.01;
  EXPECT_NE(truth_json(d, m).find("\"left_marker\": 2,\n  \"right_marker\": 3,"), std::string::npos);
  d.location = 0.02;
  EXPECT_NE(truth_json(d, m).find("\"left_marker\": 3,\n  \"right_marker\": null,"), std::string::npos);
}

}  // namespace
}  // namespace hapfine::simulate
