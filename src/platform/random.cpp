/*
 * Folds two clock readings into one 64-bit number.
 */
#include "platform/random.hpp"

#include <chrono>

namespace dd {

std::uint64_t SeedFromClock() {
  const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
  const auto steady = std::chrono::steady_clock::now().time_since_epoch().count();
  // Steady's fast-changing low 32 bits land on wall's slow upper half; its own upper bits drop
  // out.
  return static_cast<std::uint64_t>(wall) ^ (static_cast<std::uint64_t>(steady) << 32);
}

}  // namespace dd
