// The model's stream against the published values of the minimal standard generator with
// its shuffle table, and the shuffle stream against the C library's unseeded lrand48.
#include "base/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace hapfine {
namespace {

TEST(Ran1, SeedMinusOneGivesThePublishedStream) {
  RandomStream rng;
  rng.seed = -1;
  const double expected[] = {0.415999, 0.0919649, 0.75641, 0.5297, 0.930436};
  for (double e : expected) EXPECT_NEAR(ran1(rng), e, 5e-7);
}

TEST(Ran1, FirstDrawsForOtherSeeds) {
  // The first value after building the table from seed N is the table entry picked by the
  // 33rd step of the generator; checked here against an independent 64-bit evaluation.
  for (int seed : {-7, -12345, -2147483646}) {
    long long x = -seed;
    long long table[32];
    for (int j = 39; j >= 0; --j) {
      x = x * 16807 % 2147483647;
      if (j < 32) table[j] = x;
    }
    long long iy = table[0];
    RandomStream rng;
    rng.seed = seed;
    for (int draw = 0; draw < 1000; ++draw) {
      x = x * 16807 % 2147483647;
      const int j = static_cast<int>(iy / 67108864);
      iy = table[j];
      table[j] = x;
      double t = (1.0 / 2147483647) * iy;  // AM times iy, not a division
      if (t > 0.99999988) t = 0.99999988;
      ASSERT_EQ(ran1(rng), t) << "seed " << seed << " draw " << draw;
    }
  }
}

TEST(Ran1, ZeroMinusOneAndPositiveSeedsGiveTheSameStream) {
  RandomStream a, b, c;
  a.seed = 0;
  b.seed = -1;
  c.seed = 5;
  for (int i = 0; i < 100; ++i) {
    const double x = ran1(a);
    EXPECT_EQ(x, ran1(b));
    EXPECT_EQ(x, ran1(c));
  }
  EXPECT_GT(a.seed, 0);
}

TEST(Ran1, StaysInsideTheOpenInterval) {
  RandomStream rng;
  rng.seed = -99;
  for (int i = 0; i < 200000; ++i) {
    const double u = ran1(rng);
    ASSERT_GT(u, 0.0);
    ASSERT_LE(u, 0.99999988);
  }
}

TEST(Random2, UsesOneDrawAndTruncates) {
  RandomStream a, b;
  a.seed = b.seed = -3;
  for (int i = 0; i < 1000; ++i) {
    const double u = ran1(b);
    EXPECT_EQ(random2(7, a), static_cast<int>(7 * u));
  }
  EXPECT_EQ(random2(1, a), 0);
  EXPECT_EQ(random2(0, a), 0);
  ran1(b), ran1(b);
  EXPECT_EQ(ran1(a), ran1(b));
}

TEST(ShuffleStream, MatchesTheUnseededLibraryGenerator) {
  ShuffleStream stream;
  for (int i = 0; i < 100000; ++i) ASSERT_EQ(next_lrand48(stream), lrand48()) << "draw " << i;
}

TEST(ShuffleStream, FirstDrawIsZeroAndShufflesExchangeAsStated) {
  ShuffleStream stream;
  std::vector<int> list = {1, 2};
  shuffle_list(list, stream);  // first draw 0: entry 1 exchanged with entry 0
  EXPECT_EQ(list, (std::vector<int>{2, 1}));
}

// The chains' keys are successive outputs of SplitMix64 started from the seed: from seed 0
// its published first three outputs.
TEST(ChainStreams, KeysAreSplitMix64Outputs) {
  EXPECT_EQ(chain_stream_key(0, 0, 0), 0xE220A8397B1DCDAFULL);
  EXPECT_EQ(chain_stream_key(0, 0, 1), 0x6E789E6AA1B965F4ULL);
  EXPECT_EQ(chain_stream_key(0, 1, 0), 0x06C45D188009454FULL);
  const std::uint64_t key = chain_stream_key(31, 2, 0);
  EXPECT_EQ(chain_random_stream(31, 2).seed, -static_cast<std::int32_t>(1 + key % 2147483646ULL));
  EXPECT_EQ(chain_shuffle_stream(31, 2).state, chain_stream_key(31, 2, 1) % (1ULL << 48));
}

TEST(ChainStreams, EveryChainDrawsItsOwnValues) {
  std::vector<double> first;
  for (std::uint64_t seed : {1ULL, 2ULL, 2147483646ULL}) {
    for (int c = 0; c < 50; ++c) {
      RandomStream rng = chain_random_stream(seed, c);
      EXPECT_LT(rng.seed, 0);
      EXPECT_GE(rng.seed, -2147483646);
      RandomStream again = chain_random_stream(seed, c);
      const double u = ran1(rng);
      EXPECT_EQ(u, ran1(again));
      first.push_back(u);
      ShuffleStream s = chain_shuffle_stream(seed, c);
      EXPECT_LT(s.state, 1ULL << 48);
    }
  }
  std::sort(first.begin(), first.end());
  EXPECT_EQ(std::adjacent_find(first.begin(), first.end()), first.end());
}

}  // namespace
}  // namespace hapfine
