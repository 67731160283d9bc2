// The ledger's figures from small logs, a family of figures a case; lines it cannot read;
// old lines; several files as one run; --since; and the JSON object.
#include "ledger/stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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

// A count of one was "1 rounds" and "1 hands": one round insured, doubled, won, with the
// coach's fields, counts one of each.
TEST(Ledger, ACountOfOneIsSingular) {
  const Figures f = Read(
      "round=1 wager=10 main=6C,5H,9H main-play=double dealer=AC,7H,TD insurance=lost:-5 "
      "main-result=win:+20 balance=1015 main-values=stand:-0.5000/hit:+0.1000/double:+0.2000 "
      "main-cost=0 round-value=+0.0100\n");
  const std::string text = FormatText(f);
  for (const char* line :
       {"dealerduel ledger: 1 round\n", " 1 hand, net +20 pounds\n", " 1 round, net -5 pounds\n",
        " 1 round won in a row, 0 lost\n", "of the 1 round it played out\n",
        "coach's fields on 1 round\n", " 0 rounds, net 0 pounds\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  EXPECT_EQ(text.find(" 1 rounds"), std::string::npos) << text;
  EXPECT_EQ(text.find(" 1 hands"), std::string::npos) << text;
}

TEST(Ledger, TheBasicStrategysBustRateIsTheExactOneNotTheMeasured) {
  // The exact rate, 31.6949 %, with the band a run of ten million fresh-deck rounds lands in; the
  // figure measured once by such a run read 31.68 % (31.65 % to 31.71 %).
  const Figures f = Read(MIXED);
  const std::string text = FormatText(f);
  EXPECT_NE(text.find("\n  basic strategy               31.69 % (31.66 % to 31.73 %)\n"),
            std::string::npos)
      << text;
  const std::string json = FormatJson(f);
  EXPECT_NE(json.find("\"basic_dealer_bust\":0.3169,\"basic_dealer_bust_low\":0.3166,"
                      "\"basic_dealer_bust_high\":0.3173,"),
            std::string::npos)
      << json;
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

// A round the player left unsettled is no round played: counted apart, in no other figure, and
// said so in the text and the JSON; a log without one reads as before.
TEST(Ledger, RoundsLeftUnsettledAreCountedApartNotAsRoundsPlayed) {
  const std::string left =
      "round=4 wager=50 main=TS,6D main-play=- dealer=AS,7H insurance=lost:-25 main-result=left "
      "balance=985\n";
  const Figures f = Read(std::string(MIXED) + left);
  const Figures played = Read(MIXED);
  EXPECT_EQ(f.leftUnsettled, 1u);
  EXPECT_EQ(played.leftUnsettled, 0u);
  EXPECT_EQ(f.rounds, played.rounds);
  EXPECT_EQ(f.wagered, played.wagered);
  EXPECT_EQ(f.net, played.net);
  EXPECT_EQ(f.hands, played.hands);
  EXPECT_EQ(f.insured, played.insured);
  EXPECT_EQ(f.last, played.last);
  EXPECT_EQ(f.unreadable, 0u);
  const std::string text = FormatText(f);
  EXPECT_NE(text.find("\nleft unsettled                      1 rounds the player left before"),
            std::string::npos)
      << text;
  EXPECT_EQ(FormatText(played).find("left unsettled"), std::string::npos);
  EXPECT_NE(FormatJson(f).find("\"left_unsettled\":1,"), std::string::npos);
  EXPECT_NE(FormatJson(played).find("\"left_unsettled\":0,"), std::string::npos);
  // A log of nothing but rounds left is a hand log all the same.
  Accumulator only;
  EXPECT_EQ(ReadText(left, "left.log", std::nullopt, only), "");
  EXPECT_EQ(only.Report().rounds, 0u);
  EXPECT_EQ(only.Report().leftUnsettled, 1u);
  EXPECT_TRUE(only.Series().Buckets().empty());
}

// The chart's expected balance: each round's best expected less what it gave away, where the
// coach's figures tell; a round without them (or with a "?") moves it as the balance moved;
// a later run's own start moves both lines alike.
TEST(Ledger, TheExpectedBalanceIsTheBalanceLessTheLuckSoFar) {
  const std::string log =
      "round=1 wager=10 main=TS,9D main-play=stand dealer=TH,7C main-result=win:+10 balance=1010 "
      "main-cost=1 round-value=+0.0500\n"  // expected +0.5 - 1
      "round=2 wager=10 main=TS,7D main-play=stand dealer=TH,8C main-result=loss:-10 "
      "balance=1000 main-cost=0 round-value=-0.1000\n"  // expected -1
      "round=3 wager=10 main=TS,9D main-play=stand dealer=TH,7C main-result=win:+10 "
      "balance=1010\n"  // no figures: +10
      "round=4 wager=10 main=TS,9D main-play=stand dealer=TH,7C main-result=win:+10 "
      "balance=1020 main-cost=? round-value=+0.0500\n"  // a "?": +10
      "round=1 wager=10 main=TS,9D main-play=stand dealer=TH,7C main-result=win:+10 "
      "balance=510 main-cost=0 round-value=+0.2000\n";  // another run from 500: expected +2
  Accumulator a;
  ReadText(log, "test.log", std::nullopt, a);
  std::vector<double> expected;
  for (const BalanceBucket& b : a.ExpectedSeries().Buckets()) expected.push_back(b.last);
  ASSERT_EQ(expected.size(), 5u);
  EXPECT_DOUBLE_EQ(expected[0], 999.5);
  EXPECT_DOUBLE_EQ(expected[1], 998.5);
  EXPECT_DOUBLE_EQ(expected[2], 1008.5);
  EXPECT_DOUBLE_EQ(expected[3], 1018.5);
  // 510 less the luck so far: 1.5 from the first two rounds, 8 from the last.
  EXPECT_DOUBLE_EQ(expected[4], 510 - 1.5 - 8);
  EXPECT_EQ(a.Report().expected.rounds, 3u);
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

TEST(Ledger, FilesReadTogetherAreOneRunInOrder) {
  const test::TempDir dir;
  const std::string a = dir.File("a.log"), b = dir.File("b.log");
  test::WriteFile(a, std::string(MIXED));
  // The second file's second line is bad.
  test::WriteFile(b,
                  "round=1 wager=5 main=TS,9D main-play=stand dealer=TH,7C main-result=win:+5 "
                  "balance=1015\nbad\n"
                  "round=2 wager=5 main=TS,9D main-play=stand dealer=TH,7C main-result=win:+5 "
                  "balance=1020\n");
  Accumulator together;
  ASSERT_EQ(ReadLogs({a, b}, std::nullopt, together), "");
  const Figures f = together.Report();
  EXPECT_EQ(f.rounds, 5u);
  EXPECT_EQ(f.net, 20);
  EXPECT_EQ(f.first, 1010);
  EXPECT_EQ(f.last, 1020);
  // Round 3 lost 20, then the next file's two wins: a run across the files.
  EXPECT_EQ(f.longestWinningRun, 2u);
  ASSERT_EQ(f.unreadable, 1u);
  EXPECT_EQ(f.firstUnreadable[0].file, b);
  EXPECT_EQ(f.firstUnreadable[0].line, 2u);
  ASSERT_EQ(together.Series().Buckets().size(), 5u);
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

// ---- hostile logs: what a log from someone else, or a cut one, must not do ----

// A round of wager 10 that won `amount`, leaving `balance`; no newline.
std::string Won(int round, const std::string& amount, const std::string& balance) {
  return "round=" + std::to_string(round) +
         " wager=10 main=TS,9D main-play=stand dealer=TH,7C main-result=win:" + amount +
         " balance=" + balance;
}

// The bytes a terminal acts on: C0 controls but the newline, DEL, and C1 controls (raw, or as
// UTF-8 U+0080 to U+009F).
std::string ControlsIn(std::string_view text) {
  std::string found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if ((c < 0x20 && c != '\n') || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c1) {
      found += std::to_string(c) + " at " + std::to_string(i) + "; ";
    }
  }
  return found;
}

TEST(Ledger, ControlBytesOfALogFromSomeoneElseArePrintedEscaped) {
  // A window title, a cleared screen, the clipboard (OSC 52), a CSI as UTF-8 and as a raw byte,
  // DEL: each in the field the report quotes.
  const std::string log =
      "round=\x1B]0;owned\x07\n"
      "wager=\x1B[2J\x1B[31m\n"
      "main=\x1B]52;c;cm0gLXJmIH4K\x07\n"
      "dealer=\xC2\x9B"
      "2J\n"
      "balance=\x9B"
      "31m\x7F\n" +
      Won(6, "+10", "10") + "\n";
  Accumulator a;
  ReadText(log, "evil\x1B[2J.log", std::nullopt, a);
  const Figures f = a.Report();
  ASSERT_EQ(f.unreadable, 5u);
  const std::string text = FormatText(f);
  EXPECT_EQ(ControlsIn(text), "") << text;
  EXPECT_NE(text.find("  evil\\x1B[2J.log:1: round: '\\x1B]0;owned\\x07' is no round number"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\\x1B]52;c;cm0g"), std::string::npos) << text;
  EXPECT_NE(text.find("\\xC2\\x9B2J"), std::string::npos) << text;
  EXPECT_NE(text.find("\\x9B31m\\x7F"), std::string::npos) << text;
  // The JSON says the same bytes in its own escapes; a byte that is no UTF-8 cannot be said.
  const std::string json = FormatJson(f);
  EXPECT_EQ(ControlsIn(json), "") << json;
  EXPECT_NE(json.find("round: '\\u001b]0;owned\\u0007'"), std::string::npos) << json;
  EXPECT_NE(json.find("\\u009b2J"), std::string::npos) << json;
  EXPECT_NE(json.find("\\ufffd31m\\u007f"), std::string::npos) << json;
}

// The digits of a figure of the text, its sign kept and its commas left out.
std::string FigureAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return "no " + label;
  std::size_t from = text.find_first_not_of(' ', at + label.size());
  std::string digits;
  for (; from < text.size() &&
         std::string_view("+-0123456789.,").find(text[from]) != std::string_view::npos;
       ++from)
    if (text[from] != ',') digits += text[from];
  return digits;
}

std::string Printed(const char* format, double value) {
  std::string out(400, '\0');
  out.resize(static_cast<std::size_t>(std::snprintf(out.data(), out.size(), format, value)));
  return out;
}

TEST(Ledger, AmountsPast64CharactersAndJsonPast512BytesAreNotCut) {
  // 2e100 was written as its first 63 digits, 2e62; the JSON line of the three balances, each
  // over 300 characters, was cut at 512 bytes.
  const Figures f = Read(Won(1, "+2e100", "1e300") + "\n" + Won(2, "+10", "1.5e300") + "\n");
  const std::string text = FormatText(f);
  EXPECT_EQ(FigureAfter(text, "\nnet "), Printed("%+.0f", 2e100 + 10)) << text;
  EXPECT_EQ(FigureAfter(text, "balance "), Printed("%.0f", 1e300)) << text;
  EXPECT_EQ(FigureAfter(text, " to "), Printed("%.0f", 1.5e300)) << text;
  const std::string json = FormatJson(f);
  EXPECT_NE(json.find("\"net\":" + Printed("%.2f", 2e100 + 10) + ","), std::string::npos) << json;
  EXPECT_NE(json.find("\"start_balance\":" + Printed("%.2f", 1e300 - 2e100) +
                      ",\"first_balance\":" + Printed("%.2f", 1e300) +
                      ",\"last_balance\":" + Printed("%.2f", 1.5e300) + ","),
            std::string::npos)
      << json;
  EXPECT_EQ(json.substr(json.size() - 4), "[]}\n");
}

TEST(Ledger, FiguresPastTheLargestNumberAreNullInJsonAndNoInfInText) {
  // Balances of +-1e308 were "inf to -inf" (their pence overflowed); sums past the largest
  // double were "inf" and "nan".
  const Figures f = Read(Won(1, "+1.7e308", "1e308") + "\n" + Won(2, "+1.7e308", "-1e308") + "\n");
  const std::string text = FormatText(f);
  for (const char* word : {"inf", "nan"}) EXPECT_EQ(text.find(word), std::string::npos) << text;
  EXPECT_EQ(FigureAfter(text, "balance "), Printed("%.0f", 1e308)) << text;
  EXPECT_EQ(FigureAfter(text, " to "), Printed("%.0f", -1e308)) << text;
  EXPECT_NE(text.find("net                      out of range pounds, balance 1"), std::string::npos)
      << text;
  const std::string json = FormatJson(f);
  for (const char* word : {"inf", "nan"}) EXPECT_EQ(json.find(word), std::string::npos) << json;
  EXPECT_NE(json.find("\"net\":null,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"net_per_wager\":null,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"first_balance\":" + Printed("%.2f", 1e308) + ","), std::string::npos);
}

TEST(Ledger, ACutLastLineCountsAsCutNotAsARound) {
  // A log on a full disk ends inside its last line: balance=1015 written as balance=1.
  const test::TempDir dir;
  const std::string log = dir.File("full-disk.log");
  test::WriteFile(log, Won(1, "+10", "1005") + "\n" + Won(2, "+10", "1"));
  Accumulator a;
  ASSERT_EQ(ReadLogs({log}, std::nullopt, a), "");
  const Figures f = a.Report();
  EXPECT_EQ(f.rounds, 1u);
  EXPECT_EQ(f.last, 1005);
  ASSERT_EQ(f.unreadable, 1u);
  EXPECT_EQ(f.firstUnreadable[0].line, 2u);
  EXPECT_EQ(f.firstUnreadable[0].reason, "cut short: the file ends inside this line");
  // The same in memory; a last line that is blank is no line.
  EXPECT_EQ(Read(Won(1, "+10", "1005") + "\n" + Won(2, "+10", "1")).rounds, 1u);
  EXPECT_EQ(Read(Won(1, "+10", "1005") + "\n\r").unreadable, 0u);
}

TEST(Ledger, ALogOfNothingButJunkIsNamedNotReportedAsNoRounds) {
  const test::TempDir dir;
  const std::string good = dir.File("good.log"), junk = dir.File("junk.log");
  const std::string empty = dir.File("empty.log");
  test::WriteFile(good, Won(1, "+10", "10") + "\n");
  test::WriteFile(junk, "\nVELMOR balance file\n 1000 \n");
  test::WriteFile(empty, "");
  const std::string said =
      junk + ": no line of it is a hand-log line (line 2: 'VELMOR' is no NAME=VALUE field)";
  Accumulator alone;
  EXPECT_EQ(ReadLogs({junk}, std::nullopt, alone), said);
  Accumulator after;
  EXPECT_EQ(ReadLogs({good, junk}, std::nullopt, after), said);
  // A log with no line yet holds no rounds, and says no more.
  Accumulator none;
  EXPECT_EQ(ReadLogs({empty}, std::nullopt, none), "");
  EXPECT_EQ(none.Report().rounds, 0u);
  // Lines left out by --since are hand-log lines all the same.
  test::WriteFile(good, Won(1, "+10", "10") + " time=2020-01-01T00:00:00Z\n");
  Accumulator later;
  EXPECT_EQ(ReadLogs({good}, 1798156800, later), "");
  EXPECT_EQ(later.Report().before, 1u);
}

TEST(Ledger, ALineLongerThanAnyHandLogLineIsUnreadableAndSkippedToItsNewline) {
  // A line is held to 4096 bytes; a longer one, here a round padded with spaces, counts as
  // unreadable and the reading goes on after its newline, also across the reader's chunks.
  const std::string padded4096 = Won(2, "+10", "20") + std::string(4096, ' ');
  const test::TempDir dir;
  const std::string log = dir.File("long.log");
  test::WriteFile(log, Won(1, "+10", "10") + "\n" + padded4096.substr(0, 4096) + "\n" +
                           std::string(3u << 20, 'x') + "\n" + padded4096.substr(0, 4097) + "\n" +
                           Won(3, "+10", "30") + "\n");
  Accumulator a;
  ASSERT_EQ(ReadLogs({log}, std::nullopt, a), "");
  const Figures f = a.Report();
  EXPECT_EQ(f.rounds, 3u);
  EXPECT_EQ(f.last, 30);
  ASSERT_EQ(f.unreadable, 2u);
  EXPECT_EQ(f.firstUnreadable[0].line, 3u);
  EXPECT_EQ(f.firstUnreadable[1].line, 4u);
  EXPECT_EQ(f.firstUnreadable[1].reason, "more than 4096 bytes, longer than any hand-log line");
}

}  // namespace
}  // namespace dd::ledger
