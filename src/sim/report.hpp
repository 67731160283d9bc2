#pragma once
// A run's report: the result per round with its interval, and the counts, as text for a reader
// or as one JSON object.
#include <string>

namespace dd::sim {

struct Counts;
struct Report;

// The player's result per round, in % of the wager.
struct ResultStats {
  double mean = 0, sd = 0, low = 0, high = 0;  // low..high: the 95 % interval of the mean
};
[[nodiscard]] ResultStats Stats(const Counts& counts);

[[nodiscard]] std::string FormatText(const Report& report);
[[nodiscard]] std::string FormatJson(const Report& report);

}  // namespace dd::sim
