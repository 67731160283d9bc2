#pragma once
// The balance round by round, kept in a bounded number of buckets however many rounds a ledger
// reads, and drawn from them: as text for the terminal (braille dots, or plain ASCII) and as a
// standalone SVG picture.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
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

// What the SVG's heading says of the logs read.
struct SvgHeading {
  std::vector<std::string> files;  // in the order read; none: "Balance round by round"
  std::uint64_t rounds = 0;
  double net = 0;                                                 // pounds
  double netPerWager = std::numeric_limits<double>::quiet_NaN();  // net / wagered; NaN: none
};

// The expected balance's line, as its legend says it: the start, then round by round the
// round's value under best play at its wager prompt times the wager, less the pounds its
// choices gave away (the coach's round-value and costs); a round without those figures adds
// its own result, so that the line parts from the balance only where the figures tell.
inline constexpr std::string_view EXPECTED_LEGEND =
    "expected: each round's value at its wager prompt \xC3\x97 wager, less what its choices gave "
    "away";

// The same chart as a standalone SVG document (UTF-8), 800 x 400: a heading (the files, the
// rounds, the net and the net per round), axes with tick labels kept clear of each other, the
// start always inside the range, dashed across with its pounds on the axis, the area above it
// tinted green and below it red, the balance as the polyline "balance" with a point per bucket
// (two, its minimum and maximum, where they differ) and a dot where it has one point, the
// expected balance as the dashed polyline "expected" when given, and a legend.
[[nodiscard]] std::string ChartSvg(const std::vector<BalanceBucket>& buckets, double start,
                                   const SvgHeading& heading,
                                   const std::vector<BalanceBucket>& expected);
// The same without files or the expected line: the heading's rounds and net from the buckets.
// `start` NaN: the first round's balance.
[[nodiscard]] std::string ChartSvg(const std::vector<BalanceBucket>& buckets);
[[nodiscard]] std::string ChartSvg(const std::vector<BalanceBucket>& buckets, double start);

// The width of the terminal chart: on a terminal its columns (`terminalColumns`, none when
// the terminal does not say), else COLUMNS (`columnsVariable`, when it is a number), else 80;
// never under 40, the narrowest the chart is drawn for. Not on a terminal (a pipe, a file): 80.
[[nodiscard]] int ChartWidth(bool terminal, std::optional<int> terminalColumns,
                             const char* columnsVariable);

}  // namespace dd
