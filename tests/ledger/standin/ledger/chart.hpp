#pragma once
// A stand-in for the chart drawer, with its interface, so that the ledger builds and its tests
// run before the drawer is in the tree (src/ledger/CMakeLists.txt takes this only when
// src/ledger/chart.cpp is missing). Its pictures are placeholders: one line of text, an SVG
// with one circle per bucket.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dd {

struct BalanceBucket {
  std::int64_t firstRound = 0, lastRound = 0;
  double min = 0, max = 0, last = 0;
};

class BalanceSeries {
 public:
  explicit BalanceSeries(std::size_t cap = 4096);
  void Add(std::int64_t round, double balance);
  [[nodiscard]] const std::vector<BalanceBucket>& Buckets() const { return buckets_; }

 private:
  std::size_t cap_;
  std::int64_t width_ = 1;
  std::vector<BalanceBucket> buckets_;
};

struct ChartStyle {
  bool unicode = true;
  bool colour = false;
  int width = 80;
  int height = 16;
  double start = 0;  // the balance before the first round
};

[[nodiscard]] std::string ChartText(const std::vector<BalanceBucket>& buckets,
                                    const ChartStyle& style);
[[nodiscard]] std::string ChartSvg(const std::vector<BalanceBucket>& buckets);
[[nodiscard]] std::string ChartSvg(const std::vector<BalanceBucket>& buckets, double start);

}  // namespace dd
