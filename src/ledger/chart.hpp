#pragma once
// The balance round by round, kept in a bounded number of buckets however many rounds a ledger
// reads, and drawn from them: as text for the terminal (braille dots, or plain ASCII) and as a
// standalone SVG picture.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace dd {

struct BalanceBucket {
  std::int64_t firstRound = 0, lastRound = 0;
  double min = 0, max = 0, last = 0;
  double first = 0;  // the balance after the bucket's first round
};

// The balance round by round, kept in at most `cap` buckets of equal width in rounds: each
// round's balance goes into its bucket's min/max/last; when a new round would need a bucket
// past the cap, neighbouring buckets merge two by two and the width doubles.
class BalanceSeries {
 public:
  explicit BalanceSeries(std::size_t cap = 4096);
  // Rounds counted 1, 2, 3... across all files. A round before the last one added counts as
  // that last one (the series only moves forward); a balance that is no number is left out.
  void Add(std::int64_t round, double balance);
  [[nodiscard]] const std::vector<BalanceBucket>& Buckets() const { return buckets_; }
  // The rounds each bucket spans: 1, then 2, 4, 8... as the buckets merge.
  [[nodiscard]] std::int64_t Width() const { return width_; }
  [[nodiscard]] std::size_t Cap() const { return cap_; }

 private:
  void Merge();

  std::size_t cap_;
  std::int64_t width_ = 1;
  std::int64_t origin_ = 0;  // the first round added: bucket k holds origin + k*width on
  std::int64_t lastRound_ = 0;
  std::vector<BalanceBucket> buckets_;
};

struct ChartStyle {
  bool unicode = true;  // braille dots and box-drawing axes in UTF-8; else plain ASCII, # for £
  bool colour = false;  // ANSI colours: green above the start line, red below
  int width = 80;       // columns in all, axes and labels included
  int height = 16;      // rows in all, the round numbers included
  // The balance the chart is measured against, drawn across as a line where it falls inside:
  // the balance before the first round. NaN: the first round's balance.
  double start = std::numeric_limits<double>::quiet_NaN();
};

// The chart as `style.height` lines of `style.width` columns (each line ends in '\n', blanks at
// the ends left off); empty when there are no buckets. At least 3 lines (one of the plot); a
// width too narrow for the labels and two columns of plot runs wider.
[[nodiscard]] std::string ChartText(const std::vector<BalanceBucket>& buckets,
                                    const ChartStyle& style);

// The same chart as a standalone SVG document (UTF-8): axes, tick labels, the start line, and
// the balance as one polyline with a point per bucket (two, its minimum and maximum, where they
// differ).
[[nodiscard]] std::string ChartSvg(const std::vector<BalanceBucket>& buckets);
// The same, measured against `start` (NaN: the first round's balance).
[[nodiscard]] std::string ChartSvg(const std::vector<BalanceBucket>& buckets, double start);

}  // namespace dd
