/*
 * Folds a run of balances into a bounded list of buckets, and turns such a list into one line of
 * text or a small SVG. Add expects consecutive rounds from 1 upward, because it only appends a
 * bucket or updates the last one. All buckets but the last span width_ rounds.
 */
#include "ledger/chart.hpp"

#include <algorithm>
#include <cstdio>

namespace dd {

// With a cap of 0 the loop in Add could not end, since every index is >= 0.
BalanceSeries::BalanceSeries(std::size_t cap) : cap_(std::max<std::size_t>(cap, 2)) {}

void BalanceSeries::Add(std::int64_t round, double balance) {
  const auto index = [&](std::int64_t r) { return static_cast<std::size_t>((r - 1) / width_); };
  // With cap 4, round 5 has index 4: four buckets merge into two, width_ becomes 2, the index
  // falls to 2 and a third bucket opens.
  while (index(round) >= cap_) {
    std::vector<BalanceBucket> merged;
    for (std::size_t i = 0; i < buckets_.size(); i += 2) {
      BalanceBucket b = buckets_[i];
      if (i + 1 < buckets_.size()) {
        const BalanceBucket& n = buckets_[i + 1];
        b.lastRound = n.lastRound;
        b.min = std::min(b.min, n.min);
        b.max = std::max(b.max, n.max);
        b.last = n.last;
      }
      merged.push_back(b);
    }
    buckets_ = std::move(merged);
    width_ *= 2;
  }
  if (buckets_.size() <= index(round)) {
    buckets_.push_back(BalanceBucket{round, round, balance, balance, balance});
    return;
  }
  BalanceBucket& b = buckets_.back();
  b.lastRound = round;
  b.min = std::min(b.min, balance);
  b.max = std::max(b.max, balance);
  b.last = balance;
}

std::string ChartText(const std::vector<BalanceBucket>& buckets, const ChartStyle& style) {
  char line[160];
  std::snprintf(line, sizeof line, "(chart of %zu buckets, %s%s)\n", buckets.size(),
                style.unicode ? "unicode" : "ascii", style.colour ? ", colour" : "");
  return line;
}

std::string ChartSvg(const std::vector<BalanceBucket>& buckets) {
  return ChartSvg(buckets, buckets.empty() ? 0 : buckets.front().min);
}

std::string ChartSvg(const std::vector<BalanceBucket>& buckets, double /*start*/) {
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
  for (const BalanceBucket& b : buckets) {
    out += "<circle cx=\"" + std::to_string(b.lastRound) + "\" cy=\"" + std::to_string(b.last) +
           "\" r=\"1\"/>";
  }
  return out + "</svg>\n";
}

}  // namespace dd
