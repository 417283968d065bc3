#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>

#include "platform/guarded.h"

namespace korvane::fernwire {

// A pseudo-random generator that any number of threads may share. Not for secrets.
class Rand {
 public:
  explicit Rand(int64_t seed) : lockedSource_(std::mt19937_64(seed)) {}

  void Seed(int64_t seed) { lockedSource_.Lock()->seed(seed); }

  // In [0, 2^63).
  int64_t Int63() { return static_cast<int64_t>((*lockedSource_.Lock())() >> 1); }
  // In [0, bound). Requires bound > 0.
  size_t Intn(size_t bound) {
    return std::uniform_int_distribution<size_t>(0, bound - 1)(*lockedSource_.Lock());
  }
  // In [0, 1).
  double Float64() { return static_cast<double>(Int63() >> 10) * 0x1p-53; }

 private:
  Guarded<std::mt19937_64> lockedSource_;
};

inline Rand NewRand(int64_t seed) { return Rand(seed); }

// The wall clock in nanoseconds.
inline int64_t clockSeed() { return std::chrono::system_clock::now().time_since_epoch().count(); }

}  // namespace korvane::fernwire
