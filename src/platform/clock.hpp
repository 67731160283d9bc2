#pragma once
#include "base/ports.hpp"

namespace dd {

// Seconds on std::chrono::steady_clock: it never jumps and never wraps at midnight.
class SteadyClock final : public Clock {
 public:
  double Now() override;
};

}  // namespace dd
