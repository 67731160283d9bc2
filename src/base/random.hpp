#pragma once
// The one random source the game deals from, in the game and in every headless run alike: the
// same seed deals the same cards everywhere.
#include <cstdint>
#include <random>

#include "base/ports.hpp"

namespace dd {

class SeededRandom final : public Random {
 public:
  explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
  // Uniform in [0, 1): 53 random bits, so 1.0 itself can never come out.
  double Next() override { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

 private:
  std::mt19937_64 engine_;
};

}  // namespace dd
