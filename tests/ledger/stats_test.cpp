// The ledger's figures from small logs, a family of figures a case; lines it cannot read;
// old lines; several files as one run; --since; and the JSON object.
#include "ledger/stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/scratch.hpp"

namespace dd::ledger {
namespace {

// Reads a log held in memory and returns its figures. The name "test.log" is what unreadable lines
// are reported under, and with no since every line counts.
Figures Read(std::string_view log, std::optional<std::int64_t> since = std::nullopt) {
  Accumulator a;
  ReadText(log, "test.log", since, a);
  return a.Report();
}

// Three rounds of wager 10: a natural with insurance lost, a double won, a split that lost both.
constexpr std::string_view MIXED =
    "round=1 wager=10 main=AS,KD main-play=- dealer=AC,7H insurance=lost:-5 "
    "main-result=natural:+15 balance=1010\n"
    "round=2 wager=10 main=6C,5H,9H main-play=double dealer=TS,6D,8C main-result=win:+20 "
    "balance=1030\n"
    "round=3 wager=10 main=8S,TD main-play=split,stand split=8D,TC split-play=stand "
    "dealer=TS,9H main-result=loss:-10 split-result=loss:-10 balance=1010\n";

// Each case pairs a small log with the figures it must give. The checks are grouped by family, so
// a failure points at one kind of figure rather than at the whole report.
TEST(Ledger, FiguresByFamily) {
  struct Case {
    const char* family;
    std::string log;
    std::function<void(const Figures&)> check;
  };
  const std::vector<Case> cases = {
      {"results and hands", std::string(MIXED),
       [](const Figures& f) {
         EXPECT_EQ(f.rounds, 3u);
         // The sum of the wager= fields, 3 x 10: the extra stakes of the double in round 2 and the
         // split in round 3 are not added.
         EXPECT_EQ(f.wagered, 30);
         EXPECT_EQ(f.net, 10);  // +15 -5, +20, -20
         EXPECT_DOUBLE_EQ(f.netPerWager, 10.0 / 30);
         // The split round counts as two hands, so 1 + 1 + 2 = 4.
         EXPECT_EQ(f.hands, 4u);
         // The natural counts among the wins as well as under naturals; the two losses are both
         // hands of the split.
         EXPECT_EQ(f.wins, 2u);
         EXPECT_EQ(f.losses, 2u);
         EXPECT_EQ(f.pushes, 0u);
         EXPECT_EQ(f.naturals, 1u);
         // The balance as logged after the first round, which is why it differs from start.
         EXPECT_EQ(f.first, 1010);
         EXPECT_EQ(f.start, 1000);  // before the first round's +15 -5
         EXPECT_EQ(f.last, 1010);
       }},
      {"doubles, splits and insurance", std::string(MIXED),
       [](const Figures& f) {
         EXPECT_EQ(f.doubles, 1u);
         EXPECT_EQ(f.doublesNet, 20);
         EXPECT_EQ(f.splits, 1u);
         // Both hands of the split round together, -10 and -10.
         EXPECT_EQ(f.splitsNet, -20);
         EXPECT_EQ(f.insured, 1u);
         // The insurance stake is kept apart here, though net above includes it.
         EXPECT_EQ(f.insuranceNet, -5);
       }},
      {"five cards and pushes",
       "round=1 wager=4 main=2S,3D,2H,4C,5S main-play=hit,hit,hit dealer=TS,7H "
       "main-result=five-cards:+8 balance=8\n"
       "round=2 wager=4 main=TS,7D main-play=stand dealer=TH,7C main-result=push:0 balance=8\n",
       [](const Figures& f) {
         // A five-card win is counted here and again in wins, as a natural is.
         EXPECT_EQ(f.fiveCardWins, 1u);
         EXPECT_EQ(f.wins, 1u);
         EXPECT_EQ(f.pushes, 1u);
         EXPECT_EQ(f.naturals, 0u);
       }},
      {"biggest win and loss, the longest runs",
       "round=1 wager=5 main=TS,9D main-play=stand dealer=TH,7C main-result=win:+5 balance=5\n"
       "round=2 wager=5 main=TS,9D main-play=stand dealer=TH,7C main-result=win:+5 balance=10\n"
       "round=3 wager=5 main=5S,6D,9H main-play=double dealer=TH,7C main-result=win:+10 "
       "balance=20\n"
       "round=4 wager=5 main=TS,7D main-play=stand dealer=TH,7C main-result=push:0 balance=20\n"
       "round=5 wager=5 main=TS,7D main-play=stand dealer=TH,9C main-result=loss:-5 balance=15\n"
       "round=6 wager=5 main=TS,5D,8H main-play=double dealer=TH,9C main-result=loss:-10 "
       "balance=5\n"
       "round=7 wager=5 main=TS,6D main-play=stand dealer=TH,9C main-result=loss:-5 balance=0\n"
       "round=8 wager=5 main=TS,9D main-play=stand dealer=TH,7C main-result=win:+5 balance=5\n",
       [](const Figures& f) {
         // Taken from the round's net result, so the doubled round 3 beats the plain wins of 5.
         EXPECT_EQ(f.biggestWin, 10);
         EXPECT_EQ(f.biggestWinRound, 3u);
         EXPECT_EQ(f.biggestLoss, -10);
         EXPECT_EQ(f.biggestLossRound, 6u);
         // Rounds 1 to 3. The single win of round 8 starts a new run, which stays shorter.
         EXPECT_EQ(f.longestWinningRun, 3u);
         EXPECT_EQ(f.longestLosingRun, 3u);  // the push of round 4 ends the first run
       }},
      {"the dealer's busts, of the rounds it played out",
       // Bust; stood on 19; not played (the player bust); not played (its natural); bust
       // against the split hand left standing.
       "round=1 wager=5 main=TS,8D main-play=stand dealer=TH,6C,9D main-result=win:+5 balance=5\n"
       "round=2 wager=5 main=TS,8D main-play=stand dealer=TH,9C main-result=loss:-5 balance=0\n"
       "round=3 wager=5 main=TS,6D,9H main-play=hit dealer=TH,6C main-result=loss:-5 "
       "balance=-5\n"
       "round=4 wager=5 main=TS,8D main-play=stand dealer=AH,KC main-result=loss:-5 "
       "balance=-10\n"
       "round=5 wager=5 main=8S,5D,9C main-play=split,hit split=8H,TC split-play=stand "
       "dealer=TH,6C,7S main-result=loss:-5 split-result=win:+5 balance=-10\n",
       [](const Figures& f) {
         // Rounds 1, 2 and 5. Round 5 counts although the main hand bust on 8 + 5 + 9 = 22,
         // because the split hand still stood on 18.
         EXPECT_EQ(f.dealerPlayed, 3u);
         EXPECT_EQ(f.dealerBusts, 2u);
       }},
      {"luck and skill",
       // Best expected +0.5 x 10 = 5, given away 2 + 1: expected 2, net -10: luck -12.
       "round=1 wager=10 main=TS,6D,9C main-play=hit,hit dealer=TH,7C main-result=loss:-10 "
       "balance=-10 main-values=stand:-0.1/hit:+0.1,stand:-0.2/hit:-0.3 main-cost=2,1 "
       "round-value=+0.5000\n"
       // The previous coach format: no round-value; counts in given away only.
       "round=2 wager=20 main=TS,7D main-play=stand dealer=TH,7C main-result=push:0 "
       "balance=-10 main-values=stand:0.0000/hit:-0.4 main-cost=0 insurance-values="
       "take:-0.1/decline:0.0 insurance-cost=4\n"
       // A "?" figure: the round counts in none of the sums.
       "round=3 wager=10 main=TS,7D main-play=stand dealer=TH,7C main-result=push:0 "
       "balance=-10 main-values=? main-cost=? round-value=+0.0100\n"
       // Costs known, but the round's value not ready: left out as well.
       "round=5 wager=10 main=TS,7D main-play=stand dealer=TH,7C main-result=push:0 "
       "balance=-10 main-values=stand:0.0000/hit:-0.4 main-cost=0 round-value=?\n"
       // No coach fields at all.
       "round=4 wager=10 main=TS,7D main-play=stand dealer=TH,7C main-result=push:0 "
       "balance=-10\n",
       [](const Figures& f) {
         // Rounds 1, 2, 3 and 5 carry coach fields; the log puts round 5 before round 4, which has
         // none.
         EXPECT_EQ(f.coachRounds, 4u);
         // Rounds 3 and 5: one has "?" for its cost, the other for its round value. Either is
         // enough to keep a round out of the sums.
         EXPECT_EQ(f.unknownRounds, 2u);
         EXPECT_EQ(f.givenAway.rounds, 2u);
         // Round 1 gives 2 + 1 and round 2 gives 0 + 4, so the cost of the insurance decision
         // counts too.
         EXPECT_DOUBLE_EQ(f.givenAway.pounds, 7);
         // The wagers of rounds 1 and 2. Luck below rests on a wager of 10 only, because round 2
         // has no round value to compare its net with.
         EXPECT_EQ(f.givenAway.wagered, 30);
         EXPECT_EQ(f.best.rounds, 1u);
         EXPECT_DOUBLE_EQ(f.best.pounds, 5);
         EXPECT_DOUBLE_EQ(f.expected.pounds, 2);
         EXPECT_DOUBLE_EQ(f.luck.pounds, -12);
         EXPECT_EQ(f.luck.wagered, 10);
       }},
      {"older lines without coach fields", std::string(MIXED),
       [](const Figures& f) {
         EXPECT_EQ(f.coachRounds, 0u);
         EXPECT_EQ(f.givenAway.rounds, 0u);
         EXPECT_EQ(f.luck.rounds, 0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const Figures f = Read(c.log);
    // A mistyped line in a case would otherwise just drop out of the figures and show up as a
    // confusing count.
    EXPECT_EQ(f.unreadable, 0u);
    c.check(f);
  }
}

// Checks the half-width of the 95% interval around the net per wager against a calculation done
// here from the same results.
TEST(Ledger, TheIntervalOfTheNetPerRound) {
  // Wins and losses of 10 on wagers of 10, ten of each but one: mean -1/19, sd about 1.
  std::string log;
  // The wager is the same in each round, so a round's net per wager is exactly +1 or -1 and the
  // expected spread can be worked out by hand.
  for (int i = 1; i <= 19; ++i) {
    log += "round=" + std::to_string(i) + " wager=10 main=TS,9D main-play=stand dealer=TH,7C " +
           (i <= 9 ? "main-result=win:+10" : "main-result=loss:-10") + " balance=0\n";
  }
  const Figures f = Read(log);
  EXPECT_DOUBLE_EQ(f.netPerWager, -1.0 / 19);
  // 1.96 x the sample sd of +-1 values over sqrt(19).
  const double mean = -1.0 / 19;
  // Nine values of +1 and ten of -1 around the mean, divided by n - 1 = 18. That is (9 x (20/19)^2
  // + 10 x (18/19)^2) / 18, about 1.053, and so a half-width of about 0.46.
  const double var = (9 * (1 - mean) * (1 - mean) + 10 * (1 + mean) * (1 + mean)) / 18;
  EXPECT_NEAR(f.netPerWagerHalf, 1.96 * std::sqrt(var / 19), 1e-12);
}

// Bad lines must neither stop the reading nor disturb the rounds around them: good lines stand
// both before and after the bad ones.
TEST(Ledger, UnreadableLinesAreCountedAndTheReportStillMade) {
  std::string log = std::string(MIXED);
  for (int i = 0; i < 7; ++i) log += "round=oops\n";
  log += "\nround=9 wager=10 main=TS,9D main-play=stand dealer=TH,7C balance=1\n";
  // One more good line, the first of MIXED, shows that reading goes on: 3 + 1 rounds.
  log += std::string(MIXED.substr(0, MIXED.find('\n') + 1));
  const Figures f = Read(log);
  EXPECT_EQ(f.rounds, 4u);
  // Seven "round=oops" lines and the one without a result. The count goes on after the list of
  // shown lines is full.
  EXPECT_EQ(f.unreadable, 8u);
  ASSERT_EQ(f.firstUnreadable.size(), UNREADABLE_SHOWN);
  EXPECT_EQ(f.firstUnreadable[0].line, 4u);
  EXPECT_EQ(f.firstUnreadable[4].line, 8u);
  EXPECT_EQ(f.firstUnreadable[0].file, "test.log");
  EXPECT_EQ(f.firstUnreadable[0].reason, "round: 'oops' is no round number (1, 2, 3...)");
  const std::string text = FormatText(f);
  EXPECT_NE(text.find("unreadable lines                    8\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  test.log:4: round: 'oops' is no round number"), std::string::npos);
  EXPECT_EQ(text.find("test.log:11:"), std::string::npos) << "past the first few";
}

// The limit is compared as a moment in time, not as the date written in the line, and a line
// without a time cannot be shown to be too early.
TEST(Ledger, SinceLeavesOutEarlierLinesButKeepsLinesWithoutATime) {
  const std::string line = "wager=10 main=TS,9D main-play=stand dealer=TH,7C main-result=win:+10";
  // Round 3 is dated 25 December, but 00:30 at +01:00 is 23:30 UTC on the 24th, so it falls before
  // the limit. Round 4 is exactly at the limit and is kept.
  const std::string log = "round=1 " + line + " balance=10 time=2026-12-24T23:59:59+00:00\n" +
                          "round=2 " + line + " balance=20\n" + "round=3 " + line +
                          " balance=30 time=2026-12-25T00:30:00+01:00\n" + "round=4 " + line +
                          " balance=40 time=2026-12-25T00:00:00+00:00\n";
  const Figures all = Read(log);
  EXPECT_EQ(all.rounds, 4u);
  const Figures since = Read(log, 1798156800);  // 2026-12-25T00:00:00Z
  EXPECT_EQ(since.rounds, 2u);                  // rounds 2 and 4
  // Rounds 1 and 3. Lines left out are counted here, so the report can tell them from lines it
  // could not read.
  EXPECT_EQ(since.before, 2u);
  // The first balance comes from round 2, the first line kept, not from the first line of the log.
  EXPECT_EQ(since.first, 20);
  EXPECT_EQ(since.last, 40);
}

// One accumulator takes both files in the order given, as if they were a single log, although the
// second file numbers its rounds from 1 again.
TEST(Ledger, FilesReadTogetherAreOneRunInOrder) {
  const test::TempDir dir;
  const std::string a = dir.File("a.log"), b = dir.File("b.log");
  test::WriteFile(a, std::string(MIXED));
  // The second file's last line has no newline; its second line is bad.
  test::WriteFile(b,
                  "round=1 wager=5 main=TS,9D main-play=stand dealer=TH,7C main-result=win:+5 "
                  "balance=1015\nbad\n"
                  "round=2 wager=5 main=TS,9D main-play=stand dealer=TH,7C main-result=win:+5 "
                  "balance=1020");
  Accumulator together;
  // An empty string means success; otherwise the return value is the error message.
  ASSERT_EQ(ReadLogs({a, b}, std::nullopt, together), "");
  const Figures f = together.Report();
  EXPECT_EQ(f.rounds, 5u);
  // +10 from the first file and two wins of 5 from the second.
  EXPECT_EQ(f.net, 20);
  EXPECT_EQ(f.first, 1010);
  EXPECT_EQ(f.last, 1020);
  // Round 3 lost 20, then the next file's two wins: a run across the files.
  EXPECT_EQ(f.longestWinningRun, 2u);
  ASSERT_EQ(f.unreadable, 1u);
  EXPECT_EQ(f.firstUnreadable[0].file, b);
  EXPECT_EQ(f.firstUnreadable[0].line, 2u);
  ASSERT_EQ(together.Series().Buckets().size(), 5u);
  // The series goes by the running count of rounds, not by the round= field: the second file's
  // round=1 is the fourth round of the run. BalanceSeries needs such rising numbers.
  EXPECT_EQ(together.Series().Buckets()[3].lastRound, 4);
  EXPECT_EQ(together.Series().Buckets()[3].last, 1015);
}

// The first file is readable, so the error must name the one that failed and give the system's
// reason. A directory is refused in the same form.
TEST(Ledger, AMissingFileIsNamed) {
  const test::TempDir dir;
  const std::string a = dir.File("a.log");
  test::WriteFile(a, std::string(MIXED));
  Accumulator into;
  EXPECT_EQ(ReadLogs({a, dir.File("none.log")}, std::nullopt, into),
            dir.File("none.log") + ": No such file or directory");
  EXPECT_EQ(ReadLogs({dir.path()}, std::nullopt, into), dir.path() + ": Is a directory");
}

TEST(Ledger, ALongLogReadsInChunks) {
  // More than the reader's first buffer, with a line across each chunk's end.
  const test::TempDir dir;
  std::string log;
  std::uint64_t rounds = 0;
  // 3 MiB at under 100 bytes a line makes more than 31,000 rounds, enough to make the balance
  // series merge its buckets as well.
  while (log.size() < (3u << 20)) {
    ++rounds;
    log += "round=" + std::to_string(rounds) +
           " wager=2 main=TS,9D main-play=stand dealer=TH,7C main-result=win:+2 balance=" +
           std::to_string(2 * rounds) + "\n";
  }
  test::WriteFile(dir.File("long.log"), log);
  Accumulator into;
  ASSERT_EQ(ReadLogs({dir.File("long.log")}, std::nullopt, into), "");
  const Figures f = into.Report();
  // A line cut at a chunk's end would show here as unreadable, and a line lost there would show in
  // the count of rounds below.
  EXPECT_EQ(f.unreadable, 0u);
  EXPECT_EQ(f.rounds, rounds);
  EXPECT_EQ(f.last, 2.0 * static_cast<double>(rounds));
  // With far more rounds than the default cap of BalanceSeries, the size stays within bounds only
  // because neighbouring buckets are merged.
  EXPECT_LE(into.Series().Buckets().size(), 4096u);
}

// Feeds the report with what stretches its lines: six-figure amounts, coach figures, and an
// unreadable line whose 200-character value must be shortened when its reason is printed.
TEST(Ledger, TheTextFitsEightyColumns) {
  std::string log(MIXED);
  log +=
      "round=4 wager=100000 main=TS,6D,9C main-play=hit dealer=TH,7C main-result=loss:-100000 "
      "balance=-98990 main-values=stand:-0.1/hit:+0.1 main-cost=2 round-value=+0.5000\n"
      "round=x " +
      std::string(200, 'x') + "\n";
  const std::string text = FormatText(Read(log));
  std::size_t start = 0, lines = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Each line must end in a newline, the last one included; without one the loop could not find
    // where to go on.
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
    start = end + 1;
    ++lines;
  }
  // An empty report would pass the loop above without a single check, so a least number of lines
  // is asked for.
  EXPECT_GE(lines, 20u);
}

}  // namespace
}  // namespace dd::ledger
