// Thousands of seeded rounds with random answers, checked against the rules between every two
// steps of the chain by the checker the soak runs too: here with the whole deck and every cell
// of the screen read at every step. And the same checker against planted faults.
#include <gtest/gtest.h>

#include <string>

#include "game/game.hpp"
#include "game/startup.hpp"
#include "game/steps.hpp"
#include "sim/headless.hpp"
#include "support/fakes.hpp"
#include "support/random_player.hpp"
#include "support/rule_checker.hpp"
#include "support/scratch.hpp"

namespace dd {
namespace {

using test::CheckOptions;
using test::Coverage;
using test::Fault;
using test::Rule;
using test::RuleChecker;

// One game from the start-up to the last round wanted, every step judged by the checker.
struct SweptGame {
  SweptGame(std::uint64_t seed, const CheckOptions& options)
      : player(seed), cards({}, seed * 7919 + 1), checker(game, player, options) {
    player.table = &game.state;
    game.balancePath = dir.File("VELMOR.DAT");
    game.observers.push_back(&checker);
    StartUp(game);
    checker.Begin();
    RunChain(game, [this](Step step) { return checker.Before(step); });
  }

  [[nodiscard]] std::string Reports() const {
    std::string out;
    for (const std::string& r : checker.Reports()) out += "  " + r + "\n";
    return out;
  }

  test::TempDir dir;
  test::VirtualClock clock;
  test::RandomPlayer player;
  sim::HeadlessTerminal terminal{clock, player};
  sim::NullSpeaker speaker;
  test::StackedDeck cards;
  Game game{Services{terminal, clock, speaker, cards}};
  RuleChecker checker;
};

void Add(Coverage& total, const Coverage& c) {
  for (std::uint64_t Coverage::*field :
       {&Coverage::invalidWagers, &Coverage::naturals, &Coverage::insurances,
        &Coverage::dealerNaturals, &Coverage::doubles, &Coverage::splits, &Coverage::fiveCardWins,
        &Coverage::fiveCardWinsInSplits, &Coverage::dealerBusts, &Coverage::mainBustSplitStands,
        &Coverage::pushes, &Coverage::reshuffles, &Coverage::scannedRounds}) {
    total.*field += c.*field;
  }
}

TEST(Sweep, SeededRoundsWithRandomKeysKeepEveryRuleBetweenEveryTwoSteps) {
  CheckOptions options;
  options.rounds = 4000;
  options.scanEvery = 1;
  options.deckEveryStep = true;
  Coverage total;
  for (std::uint64_t seed : {11u, 2024u, 77777u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const SweptGame swept(seed, options);
    EXPECT_EQ(swept.checker.Violations(), 0u) << swept.Reports();
    EXPECT_EQ(swept.checker.Rounds(), options.rounds);
    Add(total, swept.checker.Covered());
  }
  // The sweep reached every kind of round it is meant to check.
  for (const auto& [kind, count] : test::Kinds(total)) EXPECT_GT(count, 0u) << kind;
}

// Each fault, planted in the middle of every tenth round, is seen by the rule it breaks.
TEST(Sweep, EveryPlantedFaultIsCaughtByTheRuleItBreaks) {
  struct Case {
    const char* name;
    Fault fault;
    Rule rule;
  };
  const Case cases[] = {
      {"a reshuffle that forgets the table", Fault::DeckCleared, Rule::DeckMarks},
      {"a pound no result paid", Fault::BalanceNudged, Rule::Balance},
      {"a total one more than its cards", Fault::TotalRaised, Rule::HandTotal},
      {"a cell of the frame written over", Fault::FrameOverwritten, Rule::Screen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckOptions options;
    options.rounds = 300;
    options.scanEvery = 1;
    options.deckEveryStep = true;
    options.plantEvery = 10;
    options.fault = c.fault;
    const SweptGame swept(11, options);
    ASSERT_GT(swept.checker.Plants(), 0u);
    EXPECT_GT(swept.checker.Violations(c.rule), 0u) << swept.Reports();
  }
}

}  // namespace
}  // namespace dd
