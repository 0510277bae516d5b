// The two random streams of a run.
//
// RandomStream is the model's stream: the minimal standard generator of Park and Miller
// (multiplier 16807, modulus 2^31 - 1, Schrage's method) behind a 32-entry Bays-Durham
// shuffle table. Every draw of the model comes from it in an order fixed by the algorithms,
// so a fixed seed reproduces a run on any platform.
//
// ShuffleStream is the list-shuffle stream: the 48-bit congruential generator of the POSIX
// drand48 family, never seeded (state 0), shared by every shuffle of the run in call order.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace hapfine {

struct RandomStream {
  // <= 0 asks the next draw to (re)build the table; afterwards the generator's state.
  std::int32_t seed = -1;
  std::int32_t iy = 0;  // last value taken from the table; 0 until the table is built
  std::array<std::int32_t, 32> iv{};
};

// The next uniform value in [1/(2^31 - 1), 0.99999988]; never 0, never 1.
double ran1(RandomStream& rng);

// One ran1 draw u turned into floor(n * u): an integer in 0 .. n - 1 for n >= 1.
int random2(int n, RandomStream& rng);

struct ShuffleStream {
  std::uint64_t state = 0;  // X, 48 bits
};

// The next draw, as lrand48 gives it: the top 31 bits of the new 48-bit state.
long next_lrand48(ShuffleStream& stream);

// Exchanges, for i = 1 .. k - 1 in turn, entry i with entry (next draw mod (i + 1)).
void shuffle_list(std::vector<int>& list, ShuffleStream& stream);

// Streams of their own for chain `chain` (0, 1, ...) of a run whose seed is `seed`, so that
// chains can advance independently and in any order. Each is started from a 64-bit key,
// the SplitMix64 output function applied to seed + (2 chain + k + 1) * 0x9E3779B97F4A7C15
// (k = 0 for the model's stream, 1 for the shuffle stream; arithmetic mod 2^64): the model's
// stream with seed -(1 + key mod (2^31 - 2)), a value in -1 .. -(2^31 - 2) that builds its
// table at the first draw, the shuffle stream with state key mod 2^48.
std::uint64_t chain_stream_key(std::uint64_t seed, int chain, int kind);
RandomStream chain_random_stream(std::uint64_t seed, int chain);
ShuffleStream chain_shuffle_stream(std::uint64_t seed, int chain);

}  // namespace hapfine
