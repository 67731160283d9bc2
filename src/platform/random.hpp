#pragma once
#include <cstdint>
#include <random>

#include "game/services.hpp"

namespace dd {

class SeededRandom final : public Random {
 public:
  explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
  // Uniform in [0, 1): 53 random bits, so 1.0 itself can never come out.
  double Next() override;

 private:
  std::mt19937_64 engine_;
};

// A seed that differs from run to run, taken from the clocks.
[[nodiscard]] std::uint64_t SeedFromClock();

}  // namespace dd
