#pragma once
#include <cstdint>

namespace dd {

// A seed that differs from run to run, taken from the clocks.
[[nodiscard]] std::uint64_t SeedFromClock();

}  // namespace dd
