// The minimal standard generator with its shuffle table, and the 48-bit shuffle stream.
#include "base/random.h"

#include <climits>
#include <cmath>
#include <utility>

namespace hapfine {

namespace {

constexpr std::int32_t kIA = 16807;
constexpr std::int32_t kIM = 2147483647;
// The modulus splits as kIA * kIQ + kIR: 16807 * 127773 + 2836 = 2147483647. The step below relies
// on this identity, so these four constants change only together.
constexpr std::int32_t kIQ = 127773;
constexpr std::int32_t kIR = 2836;
constexpr int kTableSize = 32;
// This is 67108864, so the largest table value, 2147483646, divides to 31 and the index always
// stays inside the table.
constexpr std::int32_t kNDiv = 1 + (kIM - 1) / kTableSize;
constexpr double kAM = 1.0 / kIM;
constexpr double kRNMX = 1.0 - 1.2e-7;

// One step of the generator, computed with Schrage's method so no product overflows.
void advance(std::int32_t& seed) {
  const std::int32_t k = seed / kIQ;
  // The first product is at most 16807 * 127772 = 2147464004, which fits 32 bits. The difference
  // can be negative, and one modulus brings it back into range. Zero would map to itself for good,
  // which is why build_table never starts from it.
  seed = kIA * (seed - k * kIQ) - kIR * k;
  if (seed < 0) seed += kIM;
}

void build_table(RandomStream& rng) {
  // -INT_MIN does not exist; two's complement arithmetic would give INT_MIN < 1, hence 1.
  if (rng.seed == INT_MIN || -rng.seed < 1) {
    rng.seed = 1;
  } else {
    rng.seed = -rng.seed;
  }
  // The first eight values (j = 39 to 32) are thrown away; the next 32 fill the table from its
  // last entry down.
  for (int j = kTableSize + 7; j >= 0; --j) {
    advance(rng.seed);
    if (j < kTableSize) rng.iv[j] = rng.seed;
  }
  rng.iy = rng.iv[0];
}

}  // namespace

double ran1(RandomStream& rng) {
  if (rng.seed <= 0 || rng.iy == 0) build_table(rng);
  advance(rng.seed);
  // The previous output picks the entry to hand out, and the fresh value then takes its place.
  const int j = rng.iy / kNDiv;
  rng.iy = rng.iv[j];
  rng.iv[j] = rng.seed;
  const double t = kAM * rng.iy;
  return t > kRNMX ? kRNMX : t;
}

int random2(int n, RandomStream& rng) {
  const double u = ran1(rng);
  const double x = n * u;
  return static_cast<int>(std::floor(x));
}

long next_lrand48(ShuffleStream& stream) {
  constexpr std::uint64_t kMultiplier = 0x5DEECE66DULL;
  constexpr std::uint64_t kIncrement = 11;
  constexpr std::uint64_t kMask = (1ULL << 48) - 1;
  // The product wraps modulo 2^64, which leaves its low 48 bits exact. From state 0 the first
  // state is 11, so the first draw is 11 >> 17 = 0.
  stream.state = (kMultiplier * stream.state + kIncrement) & kMask;
  return static_cast<long>(stream.state >> 17);
}

void shuffle_list(std::vector<int>& list, ShuffleStream& stream) {
  for (std::size_t i = 1; i < list.size(); ++i) {
    const std::size_t j = static_cast<std::size_t>(next_lrand48(stream)) % (i + 1);
    std::swap(list[i], list[j]);
  }
}

std::uint64_t chain_stream_key(std::uint64_t seed, int chain, int kind) {
  std::uint64_t z = seed + (2 * static_cast<std::uint64_t>(chain) + static_cast<std::uint64_t>(kind) + 1) *
                               0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

RandomStream chain_random_stream(std::uint64_t seed, int chain) {
  RandomStream rng;
  rng.seed = -static_cast<std::int32_t>(1 + chain_stream_key(seed, chain, 0) % (kIM - 1ULL));
  return rng;
}

ShuffleStream chain_shuffle_stream(std::uint64_t seed, int chain) {
  ShuffleStream stream;
  stream.state = chain_stream_key(seed, chain, 1) & ((1ULL << 48) - 1);
  return stream;
}

}  // namespace hapfine
