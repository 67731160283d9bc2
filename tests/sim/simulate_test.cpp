// The simulator plays the game itself: its counts must agree with what counting cards says, add
// up among themselves, and come out the same for the same seed.
#include "sim/simulate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.hpp"
#include "base/text.hpp"
#include "coach/odds.hpp"
#include "log/handlog.hpp"
#include "sim/report.hpp"
#include "support/scratch.hpp"

namespace dd::sim {
namespace {

int Cores() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// Observed successes within 4 standard errors of the exact probability.
::testing::AssertionResult AgreesWithin4Se(std::uint64_t hits, std::uint64_t trials, double p) {
  const double n = static_cast<double>(trials);
  const double se = std::sqrt(p * (1 - p) / n);
  const double observed = static_cast<double>(hits) / n;
  if (trials > 0 && std::fabs(observed - p) <= 4 * se) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << hits << " of " << trials << " is " << observed
                                       << ", expected " << p << " +- 4 x " << se;
}

// What every report must satisfy, whatever the seed or the strategy.
void ExpectCountsAddUp(const Counts& c) {
  EXPECT_EQ(c.wins + c.pushes + c.losses, c.hands);
  EXPECT_EQ(c.hands, c.rounds + c.splits);  // every round one hand, a split one more
  EXPECT_LE(c.naturals + c.fiveCardWins, c.wins);
  EXPECT_EQ(
      std::accumulate(c.dealerFinal.begin(), c.dealerFinal.end(), std::uint64_t{0}) + c.dealerBusts,
      c.dealerPlayed);
  // A natural on either side ends the round before the dealer plays.
  EXPECT_LE(c.dealerPlayed + c.naturals, c.rounds);
  EXPECT_LE(c.dealerPlayed + c.dealerNaturals, c.rounds);
  EXPECT_LE(c.aceUpRounds + c.tenUpRounds, c.rounds);
  EXPECT_EQ(c.aceUpNaturals + c.tenUpNaturals, c.dealerNaturals);
  // Each round's result is a whole number of half wagers, at most +-4 wagers (a split with both
  // hands doubled), so its square is at most 64.
  EXPECT_LE(c.halfWagersSquared, 64 * c.rounds);
  EXPECT_GE(c.halfWagersSquared, static_cast<std::uint64_t>(std::llabs(c.halfWagers)));
}

TEST(Simulator, FreshDeckFiguresAgreeWithCountingOverAMillionRounds) {
  Config config;
  config.rounds = 1'000'000;
  config.seed = 20240611;
  config.threads = Cores();
  config.freshDeck = true;
  const Counts c = Simulate(config).counts;
  ASSERT_EQ(c.rounds, config.rounds);
  // Two cards from a full deck: an ace and one of the 16 ten-value cards, 2 x 4 x 16 / (52 x 51).
  EXPECT_TRUE(AgreesWithin4Se(c.naturals, c.rounds, 128.0 / 2652.0));
  // The hole card is one of the 51 left: a ten-value card under an ace, an ace under a ten.
  EXPECT_TRUE(AgreesWithin4Se(c.aceUpNaturals, c.aceUpRounds, 16.0 / 51.0));
  EXPECT_TRUE(AgreesWithin4Se(c.tenUpNaturals, c.tenUpRounds, 4.0 / 51.0));
  // The up card itself: an ace in 1 of 13 rounds, a ten-value card in 4.
  EXPECT_TRUE(AgreesWithin4Se(c.aceUpRounds, c.rounds, 1.0 / 13.0));
  EXPECT_TRUE(AgreesWithin4Se(c.tenUpRounds, c.rounds, 4.0 / 13.0));
  ExpectCountsAddUp(c);
}

TEST(Simulator, TheSameSeedAndThreadCountGiveTheSameReport) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Config config;
    config.rounds = 30'000;
    config.seed = 99;
    config.threads = threads;
    Report a = Simulate(config);
    Report b = Simulate(config);
    EXPECT_EQ(a.counts, b.counts) << threads << " threads";
    a.seconds = b.seconds = 0;  // the speed is the one line that may differ
    EXPECT_EQ(FormatText(a), FormatText(b));
    EXPECT_EQ(FormatJson(a), FormatJson(b));
    config.seed = 100;
    EXPECT_NE(Simulate(config).counts, a.counts) << "another seed, other deals";
  }
}

TEST(Simulator, OneThreadIsOneGameDealtFromTheSeedItself) {
  Config config;
  config.seed = 7;
  config.rounds = 2'000;
  EXPECT_EQ(Simulate(config).counts, PlayRounds(config, 7, 2'000));
  config.threads = 2;
  EXPECT_NE(Simulate(config).counts, PlayRounds(config, 7, 2'000));
}

TEST(Simulator, EveryStrategyOnOneAndFourThreadsPlaysSaneRounds) {
  for (const Strategy strategy : {Strategy::Basic, Strategy::Stand, Strategy::Dealer}) {
    for (const int threads : {1, 4}) {
      Config config;
      config.rounds = 40'001;  // not a multiple of the threads: the shares differ by one
      config.seed = 5;
      config.strategy = strategy;
      config.threads = threads;
      config.wager = 7;  // odd: insurance and naturals would leave half pounds
      const Report r = Simulate(config);
      const Counts& c = r.counts;
      SCOPED_TRACE(std::string(StrategyName(strategy)) + ", " + std::to_string(threads) +
                   " threads");
      EXPECT_EQ(c.rounds, config.rounds);
      ExpectCountsAddUp(c);
      // Drawn down across rounds, the deck still deals naturals near their full-deck rate.
      EXPECT_GT(c.naturals, c.rounds * 3 / 100);
      EXPECT_LT(c.naturals, c.rounds * 7 / 100);
      EXPECT_GT(c.dealerBusts, c.dealerPlayed / 5);
      EXPECT_LT(c.dealerBusts, c.dealerPlayed / 2);
      const ResultStats s = Stats(c);
      EXPECT_LT(s.low, s.mean);
      EXPECT_GT(s.high, s.mean);
      EXPECT_GT(s.sd, 80.0);  // a round moves about one wager
      EXPECT_LT(s.sd, 150.0);
      if (strategy == Strategy::Stand) {
        // Standing on two cards: nothing is ever doubled, split, bust or won with five cards.
        EXPECT_EQ(c.doubles + c.splits + c.fiveCardWins, 0u);
        EXPECT_LT(s.high, 0.0) << "standing on everything loses";
      }
      if (strategy == Strategy::Dealer) {
        EXPECT_EQ(c.doubles + c.splits, 0u);
      }
      if (strategy == Strategy::Basic) {
        EXPECT_GT(c.doubles, 0u);
        EXPECT_GT(c.splits, 0u);
        EXPECT_GT(c.fiveCardWins, 0u);
      }
    }
  }
}

TEST(Simulator, TheCoachPlaysSaneRoundsAndItsReportSetsBasicBesideIt) {
  // The coach asks the exact engine at every prompt: a few thousand rounds.
  Config config;
  config.rounds = 2'001;
  config.seed = 5;
  config.strategy = Strategy::Coach;
  config.threads = 2;
  config.wager = 7;
  const Report r = Simulate(config);  // a choice the game refused would throw
  const Counts& c = r.counts;
  EXPECT_EQ(c.rounds, config.rounds);
  ExpectCountsAddUp(c);
  EXPECT_GT(c.doubles, 0u);
  EXPECT_GT(c.splits, 0u);
  EXPECT_GT(c.fiveCardWins, 0u);
  ASSERT_TRUE(r.basic);
  config.strategy = Strategy::Basic;
  EXPECT_EQ(*r.basic, Simulate(config).counts) << "the basic strategy on the same seed";
  EXPECT_NE(*r.basic, c);
  const std::string text = FormatText(r);
  EXPECT_NE(text.find("strategy coach"), std::string::npos) << text;
  EXPECT_NE(text.find("basic, same seed"), std::string::npos) << text;
  EXPECT_NE(FormatJson(r).find("\"basic_result_per_round_percent\":{\"mean\":"), std::string::npos);
  EXPECT_FALSE(Simulate(config).basic) << "only the coach's report has it";
}

// A hand log line's fields by name.
std::map<std::string, std::string> FieldsOfLine(const std::string& line) {
  std::map<std::string, std::string> fields;
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    const std::size_t eq = word.find('=');
    fields[word.substr(0, eq)] = eq == std::string::npos ? "" : word.substr(eq + 1);
  }
  return fields;
}

std::vector<std::string> Entries(const std::string& list) {
  std::vector<std::string> entries;
  std::istringstream in(list);
  for (std::string entry; std::getline(in, entry, ',');) entries.push_back(entry);
  return entries;
}

// --log: the game's own lines, one file a game, the time field last; the coach's values of its
// choices with the coach, which plays the best (so every cost is 0). The log changes nothing
// of the play, and the same seed writes the same files.
TEST(Simulator, TheLogHoldsTheGamesLinesOneFileAGame) {
  const struct {
    Strategy strategy;
    int threads;
    std::uint64_t rounds;
  } cases[] = {
      {Strategy::Basic, 1, 3'000},
      {Strategy::Basic, 3, 3'001},
      {Strategy::Coach, 1, 150},
      {Strategy::Coach, 2, 301},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(StrategyName(c.strategy)) + ", " + std::to_string(c.threads) +
                 " threads");
    test::TempDir dir;
    Config config;
    config.rounds = c.rounds;
    config.seed = 11;
    config.strategy = c.strategy;
    config.threads = c.threads;
    config.wager = 7;
    config.logTime = [] { return std::string("2026-12-25T12:00:00+00:00"); };
    const Counts unlogged = Simulate(config).counts;
    config.logPath = dir.File("hands.log");
    const Report r = Simulate(config);
    EXPECT_EQ(r.counts, unlogged);
    EXPECT_TRUE(r.logNotices.empty());

    std::vector<std::string> files;
    if (c.threads == 1) {
      files.push_back(config.logPath);
    } else {
      EXPECT_FALSE(std::filesystem::exists(config.logPath));
      for (int k = 1; k <= c.threads; ++k)
        files.push_back(config.logPath + "." + std::to_string(k));
      EXPECT_FALSE(std::filesystem::exists(config.logPath + "." + std::to_string(c.threads + 1)));
    }
    std::uint64_t lines = 0;
    double lastBalances = 0;
    int insuranceValues = 0;
    std::vector<std::string> texts;
    for (const std::string& file : files) {
      SCOPED_TRACE(file);
      texts.push_back(test::ReadFile(file));
      std::istringstream in(texts.back());
      std::uint32_t round = 0;
      std::string balance = "0";
      for (std::string line; std::getline(in, line);) {
        ++lines;
        ASSERT_TRUE(line.ends_with(" time=2026-12-25T12:00:00+00:00")) << line;
        const auto f = FieldsOfLine(line);
        ASSERT_EQ(f.at("round"), std::to_string(++round)) << line;
        EXPECT_EQ(f.at("wager"), "7");
        balance = f.at("balance");
        EXPECT_EQ(f.count("round-value"), 0u) << line;
        if (c.strategy != Strategy::Coach) {
          EXPECT_EQ(line.find("-values="), std::string::npos) << line;
          continue;
        }
        for (const char* hand : {"main", "split"}) {
          const std::string name = hand;
          if (f.count(name + "-play") == 0 || f.at(name + "-play") == "-") continue;
          const std::size_t decisions = Entries(f.at(name + "-play")).size();
          ASSERT_EQ(Entries(f.at(name + "-values")).size(), decisions) << line;
          std::string zeros = "0";
          for (std::size_t i = 1; i < decisions; ++i) zeros += ",0";
          EXPECT_EQ(f.at(name + "-cost"), zeros) << line;
        }
        if (f.count("insurance-values") != 0) {
          ++insuranceValues;
          EXPECT_EQ(f.at("insurance-cost"), "0") << line;
        }
      }
      lastBalances += std::stod(balance);
    }
    EXPECT_EQ(lines, c.rounds);
    // Each game starts from nothing: its last balance is its net.
    EXPECT_EQ(lastBalances, static_cast<double>(r.counts.halfWagers) * config.wager / 2);
    if (c.strategy == Strategy::Coach) {
      EXPECT_GT(insuranceValues, 0);
    }

    // The same seed again: refused, lest two runs mix in one file; asked to append, the same
    // lines after the first run's.
    EXPECT_THROW((void)Simulate(config), LogNotEmpty);
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(test::ReadFile(files[i]), texts[i]) << files[i];
    }
    config.appendLog = true;
    (void)Simulate(config);
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(test::ReadFile(files[i]), texts[i] + texts[i]) << files[i];
    }
  }
}

TEST(Simulator, ALogThatCannotBeOpenedStopsTheRunBeforeItPlays) {
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    Config config;
    config.rounds = 10;
    config.threads = threads;
    config.logPath = "/nonexistent-dir/hands.log";
    try {
      (void)Simulate(config);
      ADD_FAILURE() << "played";
    } catch (const FatalError& e) {
      EXPECT_EQ(std::string(e.what()),
                "cannot open the hand log " + LogPathOf(config, 0) + ": No such file or directory");
    }
  }
}

// --round-values: each line ends its coach's fields with the round's value at its wager prompt,
// on the cards seen before it: each game's first round on a full deck.
TEST(Simulator, TheCoachsLogWithTheRoundsValues) {
  const std::string full = [] {
    char text[16];
    std::snprintf(text, sizeof text, "%+.4f", coach::ValueOfNextRound(coach::FreshDeck()).best);
    return std::string(text);
  }();
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    test::TempDir dir;
    Config config;
    config.rounds = 4;  // a round's value takes a tenth of a second
    config.strategy = Strategy::Coach;
    config.threads = threads;
    config.seed = 4;
    config.logPath = dir.File("hands.log");
    config.roundValues = true;
    const Report r = Simulate(config);
    for (int k = 0; k < threads; ++k) {
      std::istringstream in(test::ReadFile(LogPathOf(config, k)));
      std::vector<std::string> values;
      for (std::string line; std::getline(in, line);) {
        const auto f = FieldsOfLine(line);
        ASSERT_EQ(f.count("round-value"), 1u) << line;
        EXPECT_LT(line.find(" round-value="), line.find(" time=")) << line;
        values.push_back(f.at("round-value"));
      }
      ASSERT_EQ(values.size(), 4u / static_cast<std::size_t>(threads));
      EXPECT_EQ(values[0], full);
      for (const std::string& v : values) {
        EXPECT_TRUE(v.size() == 7 && (v[0] == '+' || v[0] == '-') && v[2] == '.') << v;
      }
    }
  }
}

// Written a block at a time, a log whose write fails names the first round not in it; the
// run plays on.
TEST(Simulator, ALogWhoseWriteFailsIsReportedAndTheRunPlaysOn) {
  Config config;
  config.rounds = 10;
  config.logPath = "/dev/full";
  const Report r = Simulate(config);
  EXPECT_EQ(r.counts.rounds, 10u);
  EXPECT_EQ(r.logNotices, std::vector<std::string>{"the hand log /dev/full stopped at round 1: No "
                                                   "space left on device; that round and the "
                                                   "ones after it are not logged"});
}

// A block of lines that a file size limit cuts short: the lines that fit are kept whole, the
// file ends on a line's end, and the notice names the first round missing, not the block's
// first.
TEST(Simulator, ALogCutShortKeepsWholeLinesAndNamesTheFirstRoundMissing) {
  test::TempDir dir;
  Config config;
  config.rounds = 3000;
  config.seed = 8;
  config.logPath = dir.File("hands.log");
  constexpr rlim_t LIMIT = 50'000;  // some hundreds of lines, less than a block
  Report r;
  {
    const test::FileSizeLimit limit(LIMIT);
    r = Simulate(config);
  }
  EXPECT_EQ(r.counts.rounds, 3000u);
  const std::string text = test::ReadFile(config.logPath);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const auto lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  EXPECT_GT(text.size(), LIMIT - 200) << "whole lines that fit were left out";
  const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
  EXPECT_TRUE(last.starts_with("round=" + std::to_string(lines) + " ")) << last;
  EXPECT_EQ(r.logNotices,
            std::vector<std::string>{"the hand log " + config.logPath + " stopped at round " +
                                     std::to_string(lines + 1) +
                                     ": File too large; that round and the ones "
                                     "after it are not logged"});
}

TEST(Simulator, BasicStrategyBeatsPlayingLikeTheDealerAndStanding) {
  Config config;
  config.rounds = 400'000;
  config.seed = 3;
  config.threads = Cores();
  const auto meanFor = [&](Strategy s) {
    config.strategy = s;
    return Stats(Simulate(config).counts);
  };
  const ResultStats basic = meanFor(Strategy::Basic);
  const ResultStats dealer = meanFor(Strategy::Dealer);
  const ResultStats stand = meanFor(Strategy::Stand);
  EXPECT_GT(basic.low, dealer.high);
  EXPECT_GT(dealer.low, stand.high);
}

TEST(Simulator, ReportsNameEveryFigureAndTheJsonIsOneObject) {
  Config config;
  config.rounds = 5'000;
  config.seed = 11;
  config.freshDeck = true;
  const Report r = Simulate(config);
  const std::string text = FormatText(r);
  for (const char* figure : {"5,000 rounds",
                             "strategy basic",
                             "seed 11",
                             "a full deck every round",
                             "result per round",
                             "95 % interval",
                             "hands",
                             "won",
                             "pushed",
                             "lost",
                             "naturals",
                             "doubles",
                             "splits",
                             "five-card wins",
                             "dealer naturals",
                             "with an ace up",
                             "with a ten up",
                             "dealer busts",
                             "17:",
                             "21:",
                             "bust:",
                             "rounds per second"}) {
    EXPECT_NE(text.find(figure), std::string::npos) << figure << " in\n" << text;
  }
  const std::string json = FormatJson(r);
  EXPECT_EQ(json.front(), '{');
  EXPECT_EQ(json.substr(json.size() - 2), "}\n");
  EXPECT_EQ(std::count(json.begin(), json.end(), '{'), std::count(json.begin(), json.end(), '}'));
  EXPECT_NE(json.find("\"rounds\":5000,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"fresh_deck\":true"), std::string::npos) << json;
  EXPECT_EQ(json.find(",}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"partial\":false"), std::string::npos) << json;
}

// The seed was a JSON number: a reader that keeps numbers as doubles (most do) read a seed past
// 2^53 as another one, and the run could not be played again from the report.
TEST(Simulator, TheJsonGivesTheSeedAsAStringForEverySeed) {
  Config config;
  config.rounds = 3;
  for (const std::uint64_t seed : {0ULL, 5ULL, 9007199254740993ULL, 18446744073709551615ULL}) {
    config.seed = seed;
    const std::string json = FormatJson(Simulate(config));
    EXPECT_NE(json.find("\"seed\":\"" + std::to_string(seed) + "\","), std::string::npos) << json;
  }
}

// A count of one is "1 round", in every line that counts rounds: it was "1 rounds".
TEST(Simulator, OneRoundIsOneRoundNotOneRounds) {
  Report r;
  r.config.rounds = 1;
  r.counts.rounds = r.counts.hands = r.counts.wins = 1;
  r.counts.aceUpRounds = r.counts.dealerPlayed = 1;
  r.counts.dealerFinal[2] = 1;
  r.seconds = 1;  // one round per second
  const std::string text = FormatText(r);
  EXPECT_NE(text.find("dealerduel simulation: 1 round, strategy basic"), std::string::npos) << text;
  EXPECT_NE(text.find("of 1 round\n"), std::string::npos) << text;
  EXPECT_NE(text.find("of the 1 round the dealer played out"), std::string::npos) << text;
  EXPECT_NE(text.find("1 round per second"), std::string::npos) << text;
  EXPECT_EQ(text.find(" 1 rounds"), std::string::npos) << text;
  EXPECT_NE(text.find(" 0 rounds"), std::string::npos) << "none is plural: " << text;
}

// Ctrl-C sets Config::stop: every game stops before its next round, and the report is that of
// the rounds played, marked partial. Before, the run could only be killed, its rounds lost.
TEST(Simulator, AStopAskedEndsEveryGameAtItsNextRoundWithAPartialReport) {
  for (const Strategy strategy : {Strategy::Basic, Strategy::Coach}) {
    SCOPED_TRACE(StrategyName(strategy));
    std::atomic<bool> stop{false};
    Config config;
    config.rounds = 1'000'000'000'000ULL;  // hours of play, were it not stopped
    config.seed = 8;
    config.threads = 3;
    config.strategy = strategy;
    config.stop = &stop;
    // Asked from the calling thread, as the signal's flag is seen: at the first report of
    // progress, while every game is between two rounds or inside one.
    const Report r = Simulate(config, [&stop](std::uint64_t, std::uint64_t) { stop = true; });
    EXPECT_TRUE(r.partial);
    EXPECT_LT(r.counts.rounds, config.rounds);
    ExpectCountsAddUp(r.counts);
    if (strategy == Strategy::Coach) {
      // The basic strategy beside it over the same games as far as they went, unstopped.
      ASSERT_TRUE(r.basic);
      EXPECT_EQ(r.basic->rounds, r.counts.rounds);
    }
    const std::string text = FormatText(r);
    EXPECT_NE(text.find("dealerduel simulation, partial: " + Grouped(r.counts.rounds) +
                        " of 1,000,000,000,000 rounds (stopped by Ctrl-C), strategy"),
              std::string::npos)
        << text;
    const std::string json = FormatJson(r);
    EXPECT_NE(json.find("\"rounds\":" + std::to_string(r.counts.rounds) +
                        ",\"rounds_asked\":1000000000000,\"partial\":true,"),
              std::string::npos)
        << json;
  }
  // Asked before the start: no round at all, still a report.
  std::atomic<bool> stop{true};
  Config config;
  config.rounds = 10;
  config.stop = &stop;
  const Report none = Simulate(config);
  EXPECT_TRUE(none.partial);
  EXPECT_EQ(none.counts, Counts{});
  // All rounds played: whole, though a stop came after the last.
  config.stop = nullptr;
  EXPECT_FALSE(Simulate(config).partial);
}

TEST(Simulator, StatsOfKnownResults) {
  // Four rounds: +1, -1, +1.5, 0 wagers.
  Counts c;
  c.rounds = 4;
  c.halfWagers = 2 - 2 + 3 + 0;
  c.halfWagersSquared = 4 + 4 + 9 + 0;
  const ResultStats s = Stats(c);
  EXPECT_DOUBLE_EQ(s.mean, 37.5);
  // Sample variance: (1 + 1 + 2.25 - 4 x 0.375^2) / 3.
  const double sd = std::sqrt((4.25 - 4 * 0.375 * 0.375) / 3);
  EXPECT_NEAR(s.sd, 100 * sd, 1e-9);
  EXPECT_NEAR(s.high - s.mean, 100 * 1.96 * sd / 2, 1e-9);
  EXPECT_NEAR(s.mean - s.low, s.high - s.mean, 1e-9);
}

}  // namespace
}  // namespace dd::sim
