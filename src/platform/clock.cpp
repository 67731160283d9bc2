/*
 * Converts steady-clock ticks to fractional seconds; the epoch is unspecified, so compare readings
 * only with each other.
 */
#include "platform/clock.hpp"

#include <chrono>

namespace dd {

double SteadyClock::Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace dd
