// The command line read into Options, and every way it can be wrong.
#include "cli/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dd {
namespace {

ParsedOptions Parse(std::vector<std::string_view> args) {
  return ParseOptions(args);
}

TEST(Options, NoArgumentsIsTheGameSeededFromTheClock) {
  const ParsedOptions p = Parse({});
  ASSERT_TRUE(p.options);
  EXPECT_EQ(p.options->mode, Mode::Play);
  EXPECT_FALSE(p.options->seed);
  EXPECT_TRUE(p.options->logPath.empty());
}

TEST(Options, TheGamesOptionsInBothForms) {
  for (const auto& args : std::vector<std::vector<std::string_view>>{
           {"--seed", "42", "--log", "hands.log"}, {"--seed=42", "--log=hands.log"}}) {
    SCOPED_TRACE(args.size() == 2 ? "NAME=VALUE" : "NAME VALUE");
    const ParsedOptions p = Parse(args);
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->mode, Mode::Play);
    EXPECT_EQ(p.options->seed, 42u);
    EXPECT_EQ(p.options->logPath, "hands.log");
  }
  const ParsedOptions coached = Parse({"--coach", "--seed=1"});
  ASSERT_TRUE(coached.options) << coached.error;
  EXPECT_TRUE(coached.options->coach);
  EXPECT_FALSE(Parse({}).options->coach);
  const ParsedOptions big = Parse({"--seed", "18446744073709551615"});
  ASSERT_TRUE(big.options);
  EXPECT_EQ(big.options->seed, 18446744073709551615u);
}

TEST(Options, TheSimulatorsOptions) {
  const ParsedOptions p =
      Parse({"--simulate", "1000", "--strategy", "dealer", "--wager=25", "--seed", "0", "--threads",
             "4", "--fresh-deck", "--json", "--log", "sim.log"});
  ASSERT_TRUE(p.options) << p.error;
  const Options& o = *p.options;
  EXPECT_EQ(o.mode, Mode::Simulate);
  EXPECT_EQ(o.rounds, 1000u);
  EXPECT_EQ(o.strategy, sim::Strategy::Dealer);
  EXPECT_EQ(o.wager, 25);
  EXPECT_EQ(o.seed, 0u);
  EXPECT_EQ(o.threads, 4);
  EXPECT_TRUE(o.freshDeck);
  EXPECT_TRUE(o.json);
  EXPECT_EQ(o.logPath, "sim.log");
  EXPECT_FALSE(o.roundValues);
  const ParsedOptions valued =
      Parse({"--simulate", "9", "--strategy", "coach", "--log", "x", "--round-values"});
  ASSERT_TRUE(valued.options) << valued.error;
  EXPECT_TRUE(valued.options->roundValues);
  EXPECT_FALSE(valued.options->appendLog);
  const ParsedOptions appended = Parse({"--simulate", "9", "--log", "x", "--append"});
  ASSERT_TRUE(appended.options) << appended.error;
  EXPECT_TRUE(appended.options->appendLog);

  const ParsedOptions plain = Parse({"--simulate", "5"});
  ASSERT_TRUE(plain.options);
  EXPECT_EQ(plain.options->strategy, sim::Strategy::Basic);
  EXPECT_EQ(plain.options->wager, 10);
  EXPECT_EQ(plain.options->threads, 1);
  EXPECT_FALSE(plain.options->freshDeck || plain.options->json);
}

TEST(Options, HelpAndVersionWinOverTheRest) {
  EXPECT_EQ(Parse({"--help"}).options->mode, Mode::Help);
  EXPECT_EQ(Parse({"-h"}).options->mode, Mode::Help);
  EXPECT_EQ(Parse({"--seed", "1", "--version", "--bogus"}).options->mode, Mode::Version);
  EXPECT_EQ(VERSION_TEXT, "dealerduel 1.0.0");
  EXPECT_NE(UsageText().find("--simulate ROUNDS"), std::string_view::npos);
  EXPECT_EQ(UsageText().back(), '\n');
}

TEST(Options, EachMistakeIsOneLineThatNamesIt) {
  struct Case {
    std::vector<std::string_view> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"play"}, "unexpected argument 'play'"},
      {{"-"}, "unexpected argument '-'"},
      {{"--", "--seed"}, "unexpected argument '--seed'"},
      {{"--seed"}, "option '--seed' needs a value"},
      {{"--simulate"}, "option '--simulate' needs a value"},
      {{"--seed", "-1"},
       "invalid value '-1' for --seed: a whole number from 0 to 18446744073709551615"},
      {{"--seed", "18446744073709551616"},
       "invalid value '18446744073709551616' for --seed: a whole number from 0 to "
       "18446744073709551615"},
      {{"--seed", "+3"},
       "invalid value '+3' for --seed: a whole number from 0 to 18446744073709551615"},
      {{"--seed=12x"},
       "invalid value '12x' for --seed: a whole number from 0 to 18446744073709551615"},
      {{"--seed="}, "invalid value '' for --seed: a whole number from 0 to 18446744073709551615"},
      {{"--log="}, "invalid value '' for --log: the name of a file"},
      {{"--simulate", "0"},
       "invalid value '0' for --simulate: a whole number of rounds from 1 to 1000000000000"},
      {{"--simulate", "1e6"},
       "invalid value '1e6' for --simulate: a whole number of rounds from 1 to 1000000000000"},
      {{"--simulate", "9", "--strategy", "optimal"},
       "invalid value 'optimal' for --strategy: basic, stand, dealer or coach"},
      {{"--simulate", "9", "--wager", "0"},
       "invalid value '0' for --wager: a whole number of pounds from 1 to 100000"},
      {{"--simulate", "9", "--wager", "100001"},
       "invalid value '100001' for --wager: a whole number of pounds from 1 to 100000"},
      {{"--simulate", "9", "--threads", "0"},
       "invalid value '0' for --threads: a whole number from 1 to 1024"},
      {{"--simulate", "9", "--json=yes"}, "option '--json' takes no value"},
      {{"--simulate", "9", "--fresh-deck=1"}, "option '--fresh-deck' takes no value"},
      {{"--threads", "4"}, "--threads goes with --simulate"},
      {{"--json", "--strategy", "stand"}, "--json goes with --simulate, --odds or --stats"},
      {{"--coach", "--simulate", "9"}, "--coach is for the game: the simulator has no screen"},
      {{"--round-values"}, "--round-values goes with --simulate"},
      {{"--simulate", "9", "--strategy", "coach", "--round-values"},
       "--round-values goes with --log and --strategy coach"},
      {{"--simulate", "9", "--log", "x", "--round-values"},
       "--round-values goes with --log and --strategy coach"},
      {{"--append"}, "--append goes with --simulate"},
      {{"--log", "x", "--append"}, "--append goes with --simulate"},
      {{"--simulate", "9", "--append"}, "--append goes with --log"},
      {{"--simulate", "9", "--log", "x", "--append=1"}, "option '--append' takes no value"},
      {{"--coach=yes"}, "option '--coach' takes no value"},
      {{"--coach", "--odds"}, "--coach is for the game: --odds has no table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const ParsedOptions p = Parse(c.args);
    EXPECT_FALSE(p.options) << c.error;
    EXPECT_EQ(p.error, c.error);
    EXPECT_EQ(p.error.find('\n'), std::string::npos);
  }
}

// 2026-02-31 was read as March 3: a day past its month's end rolled over into the next month.
TEST(Options, SinceWithADayPastItsMonthsEndIsRefusedNotRolledOver) {
  struct Accepted {
    std::string_view date;
    std::int64_t seconds;
  };
  const Accepted accepted[] = {
      {"2028-02-29T00:00:00Z", 1835395200},      // a leap year
      {"2000-02-29T12:00:00+01:00", 951822000},  // a century that leaps: by 400
      {"2026-12-31T23:59:59Z", 1798761599},
  };
  for (const Accepted& c : accepted) {
    SCOPED_TRACE(std::string(c.date));
    const ParsedOptions p = Parse({"--stats", "a.log", "--since", c.date});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->since, c.seconds);
  }
  for (std::string_view date : {"2028-02-29", "2026-04-30", "2026-01-31", "2026-02-28"}) {
    EXPECT_TRUE(Parse({"--stats", "a.log", "--since", date}).options) << date;
  }
  struct Refused {
    std::string_view date;
    std::string why;
  };
  const Refused refused[] = {
      {"2026-02-31", "February 2026 has 28 days"},
      {"2026-02-29", "February 2026 has 28 days"},
      {"2027-02-29", "February 2027 has 28 days"},
      {"1900-02-29", "February 1900 has 28 days"},  // a century that does not leap
      {"2028-02-30", "February 2028 has 29 days"},
      {"2026-04-31", "April 2026 has 30 days"},
      {"2026-11-31T08:00:00+01:00", "November 2026 has 30 days"},
      {"2026-13-01", "a date, YYYY-MM-DD, or an ISO 8601 time"},
      {"2026-00-10", "a date, YYYY-MM-DD, or an ISO 8601 time"},
      {"2026-01-00", "a date, YYYY-MM-DD, or an ISO 8601 time"},
      {"2026-01-32", "a date, YYYY-MM-DD, or an ISO 8601 time"},
      {"soon", "a date, YYYY-MM-DD, or an ISO 8601 time"},
      {"2026-02", "a date, YYYY-MM-DD, or an ISO 8601 time"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(std::string(c.date));
    const ParsedOptions p = Parse({"--stats", "a.log", "--since", c.date});
    EXPECT_FALSE(p.options);
    EXPECT_EQ(p.error, "invalid value '" + std::string(c.date) + "' for --since: " + c.why);
  }
}

TEST(Options, ArgvSkipsTheProgramName) {
  const char* argv[] = {"dealerduel", "--simulate", "3"};
  const ParsedOptions p = ParseOptions(3, argv);
  ASSERT_TRUE(p.options) << p.error;
  EXPECT_EQ(p.options->rounds, 3u);
}

}  // namespace
}  // namespace dd
