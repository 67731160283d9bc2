#pragma once
// The ledger: the figures of many rounds of the hand log, gathered one round at a time. Memory
// stays flat in the number of rounds, but for the balance chart's few thousand buckets.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/chart.hpp"
#include "logline/line.hpp"

namespace dd::ledger {

// The dealer's bust rate over the rounds it plays out, when the player follows the basic
// strategy on a fresh deck, and the chance that it plays a round out: exact, summed over every
// deal of a round, to the 1e-11 by which sums of it in other orders differ. The ledger cannot
// work them out (the odds engine is above it): tests/odds/basic_strategy_test.cpp works them out
// again and fails when either is off by 1e-9.
inline constexpr double BASIC_DEALER_BUST = 0.31694933855;
inline constexpr double BASIC_DEALER_PLAYED = 0.71039537899;
// The 95 % band of the rate measured by `dealerduel --simulate 10000000 --fresh-deck --strategy
// basic`: 1.96 standard errors over the rounds the dealer plays out in it. One such run (--seed 1
// --threads 4) gave 2,250,887 busts in 7,105,182 rounds, 31.68 %; a deck drawn down between
// reshuffles (the same run without --fresh-deck, seed 2) 31.70 %: both within it.
inline constexpr double BASIC_RUN_ROUNDS = 1e7;
inline const double BASIC_DEALER_BUST_HALF =
    1.96 * std::sqrt(BASIC_DEALER_BUST * (1 - BASIC_DEALER_BUST) /
                     (BASIC_RUN_ROUNDS * BASIC_DEALER_PLAYED));
inline const double BASIC_DEALER_BUST_LOW = BASIC_DEALER_BUST - BASIC_DEALER_BUST_HALF;
inline const double BASIC_DEALER_BUST_HIGH = BASIC_DEALER_BUST + BASIC_DEALER_BUST_HALF;

// A sum of pounds over some rounds, with how many rounds it covers.
struct Covered {
  double pounds = 0;
  double wagered = 0;  // the wagers of those rounds
  std::uint64_t rounds = 0;
};

struct Unreadable {
  std::string file;
  std::uint64_t line = 0;
  std::string reason;
};

// Every figure of the report.
struct Figures {
  std::uint64_t rounds = 0;
  double wagered = 0;  // the rounds' wagers, as placed at the prompt
  double net = 0;
  // Net per round in units of the wager (net / wagered), and the half width of its 95 % interval.
  double netPerWager = 0, netPerWagerHalf = 0;
  std::uint64_t hands = 0, wins = 0, pushes = 0, losses = 0;  // hands settled; naturals and
                                                              // five-card wins are wins
  std::uint64_t naturals = 0, fiveCardWins = 0;
  std::uint64_t doubles = 0;  // hands doubled
  double doublesNet = 0;      // what those hands moved
  std::uint64_t splits = 0;   // rounds split
  double splitsNet = 0;       // what both hands of those rounds moved
  std::uint64_t insured = 0;
  double insuranceNet = 0;
  // The round that won most and the one that lost most (the ledger's round count, from 1).
  double biggestWin = 0, biggestLoss = 0;
  std::uint64_t biggestWinRound = 0, biggestLossRound = 0;
  // The longest runs of rounds in a row that won (or lost) money; a round of 0 ends either.
  std::uint64_t longestWinningRun = 0, longestLosingRun = 0;
  std::uint64_t dealerPlayed = 0, dealerBusts = 0;  // rounds the dealer played out
  // Luck and skill, from the coach's fields.
  std::uint64_t coachRounds = 0;            // rounds with any coach field
  std::uint64_t unknownRounds = 0;          // of those, rounds with a "?" figure: in no sum below
  Covered givenAway;                        // the sum of the choices' costs
  Covered best, expected, luck;             // only rounds that have round-value
  double first = 0, last = 0;               // the balance after the first and the last round
  double start = 0;                         // the balance before the first round
  std::uint64_t unreadable = 0;             // lines that could not be read
  std::uint64_t cut = 0;                    // of those, last lines cut short (no newline)
  std::vector<Unreadable> firstUnreadable;  // the first few of them
  std::uint64_t before = 0;                 // lines left out by --since
  // Rounds the player left before they were settled: in none of the figures above.
  std::uint64_t leftUnsettled = 0;
};

inline constexpr std::size_t UNREADABLE_SHOWN = 5;

class Accumulator {
 public:
  explicit Accumulator(std::size_t chartCap = 4096)
      : series_(chartCap), expectedSeries_(chartCap) {}
  // One round read, in the order of the log.
  void Add(const LoggedRound& round);
  void AddUnreadable(std::string_view file, std::uint64_t line, std::string_view reason);
  // A file's last line cut short: unreadable, said so.
  void AddCut(std::string_view file, std::uint64_t line);
  void AddLeftOut() { ++figures_.before; }

  // The figures so far, with the interval worked out.
  [[nodiscard]] Figures Report() const;
  [[nodiscard]] const BalanceSeries& Series() const { return series_; }
  // The expected balance round by round, as the chart's EXPECTED_LEGEND says it: each round's
  // balance less the luck up to it (its net less its best expected and what it gave away; none
  // for a round whose coach's figures are missing or "?"). Worth drawing only when some round
  // had them all (Figures::expected.rounds).
  [[nodiscard]] const BalanceSeries& ExpectedSeries() const { return expectedSeries_; }

 private:
  Figures figures_;
  BalanceSeries series_;
  BalanceSeries expectedSeries_;
  double luckSoFar_ = 0;  // the rounds' nets less their expected, summed
  // For the interval of net / wagered: sums of squares and products over the rounds.
  double netSquares_ = 0, wagerSquares_ = 0, netByWager_ = 0;
  std::uint64_t winningRun_ = 0, losingRun_ = 0;
};

// Reads the log files in order into the accumulator. `since` (seconds since 1970) leaves out
// lines with a time= before it; lines without time= count. An empty string when every file
// was read, else "FILE: reason" for the first that could not be (and nothing after it): one
// that cannot be opened or read, a device (it may never end), or one with lines of which none
// is a hand-log line ("FILE: no line of it is a hand-log line (line 1: reason)"). A line is
// held to MAX_LOG_LINE bytes: a longer one counts as unreadable.
[[nodiscard]] std::string ReadLogs(const std::vector<std::string>& files,
                                   std::optional<std::int64_t> since, Accumulator& into);
// The same for a text in memory, as if it were the file `name`.
std::string ReadText(std::string_view text, std::string_view name,
                     std::optional<std::int64_t> since, Accumulator& into);

// Text from a log or a command line made safe to print: what a terminal would act on (C0 and
// C1 controls, DEL) and bytes that are no UTF-8 as \xNN; the rest as it is.
[[nodiscard]] std::string Printable(std::string_view text);

// The report as a table of at most 80 columns, each line ending in a newline.
[[nodiscard]] std::string FormatText(const Figures& f);
// Every figure as one JSON object, with a newline.
[[nodiscard]] std::string FormatJson(const Figures& f);

}  // namespace dd::ledger
