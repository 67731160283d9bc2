// The engine as an object: its calls give the default engine's figures, a stop leaves a call
// at once and the tables sound, and a small budget or a cleared engine changes no figure.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "odds/odds.hpp"
#include "rules/actions.hpp"

namespace dd::odds {
namespace {

constexpr double EPS = 1e-12;

// A deck drawn down to 20 cards (the rest seen in earlier rounds), at a prompt with a reshuffle
// in reach: every table of the engine, the shared ones and the certificates, takes part.
struct Prompt {
  DeckView deck;
  Situation at;
};
Prompt LateInADeck(std::vector<int> main, int up) {
  Prompt p;
  p.deck = FreshDeck();
  const int seen[] = {1, 2, 3, 4, 5, 6,  7,  8,  9,  10, 11, 12, 13, 2, 3, 4,
                      5, 6, 7, 8, 9, 10, 11, 12, 13, 1,  2,  3,  4,  5, 6, 7};
  for (int r : seen) {
    --p.deck.unseen[static_cast<std::size_t>(r)];
    ++p.deck.earlierSeen[static_cast<std::size_t>(r)];
  }
  for (int r : main) --p.deck.unseen[static_cast<std::size_t>(r)];
  --p.deck.unseen[static_cast<std::size_t>(up)];
  p.deck.faceDownOut = 1;
  p.deck.faceDownThisRound = 1;
  p.at.dealerUp = up;
  p.at.dealerNaturalRuledOut = true;
  p.at.main = std::move(main);
  return p;
}

void ExpectSame(const ChoiceValues& got, const ChoiceValues& want) {
  for (const ActionKey& k : ACTION_KEYS) {
    SCOPED_TRACE(testing::PrintToString(k.action));
    ASSERT_EQ(got[k.action].has_value(), want[k.action].has_value());
    if (want[k.action].has_value()) {
      EXPECT_NEAR(*got[k.action], *want[k.action], EPS);
    }
  }
}

TEST(EngineTest, ItsCallsGiveTheDefaultEnginesFigures) {
  Engine engine;
  const Prompt pair = LateInADeck({8, 8}, 6);
  const std::optional<ChoiceValues> got = engine.ValuesAtPrompt(pair.deck, pair.at);
  ASSERT_TRUE(got.has_value());
  ExpectSame(*got, ValuesAtPrompt(pair.deck, pair.at));
  const std::optional<RoundValue> round = engine.ValueOfNextRound(FreshDeck());
  ASSERT_TRUE(round.has_value());
  EXPECT_NEAR(round->best, ValueOfNextRound(FreshDeck()).best, EPS);
  const std::optional<InsuranceValues> insurance = engine.ValuesAtInsurance(pair.deck, 1, {9, 7});
  ASSERT_TRUE(insurance.has_value());
  EXPECT_NEAR(insurance->take, ValuesAtInsurance(pair.deck, 1, {9, 7}).take, EPS);
  EXPECT_GT(engine.LastTableSize().bytes, 0u);
}

// The policy asks the engine to stop at the first prompt of the tree, as another thread would
// while the call is deep in it: the call comes back empty, and once resumed the engine's tables
// give the same figures as a new engine's.
TEST(EngineTest, AStopLeavesTheCallAndTheTablesSound) {
  Engine engine;
  const Prompt p = LateInADeck({10, 6}, 10);
  int asked = 0;
  const Policy stopping = [&](const PolicyView&) {
    ++asked;
    engine.Stop();
    return PlayerAction::Stand;
  };
  EXPECT_FALSE(engine.ValueOfNextRoundWith(p.deck, stopping).has_value());
  EXPECT_EQ(asked, 1);  // no prompt after the stop is asked
  EXPECT_TRUE(engine.Stopped());
  EXPECT_FALSE(engine.ValuesAtPrompt(p.deck, p.at).has_value());  // stopped before it starts
  engine.Resume();
  const std::optional<ChoiceValues> after = engine.ValuesAtPrompt(p.deck, p.at);
  ASSERT_TRUE(after.has_value());
  Engine fresh;
  ExpectSame(*after, *fresh.ValuesAtPrompt(p.deck, p.at));
}

TEST(EngineTest, ASmallBudgetOrAClearChangesNoFigure) {
  Engine full;
  Engine small{std::size_t{4} << 20};
  for (const Prompt& p :
       {LateInADeck({8, 8}, 6), LateInADeck({10, 6}, 10), LateInADeck({1, 7}, 9)}) {
    const std::optional<ChoiceValues> want = full.ValuesAtPrompt(p.deck, p.at);
    ASSERT_TRUE(want.has_value());
    ExpectSame(*small.ValuesAtPrompt(p.deck, p.at), *want);
    full.Clear();
    ExpectSame(*full.ValuesAtPrompt(p.deck, p.at), *want);
  }
  EXPECT_NEAR(small.ValueOfNextRound(FreshDeck())->best, full.ValueOfNextRound(FreshDeck())->best,
              EPS);
  // The small engine started its tables again to stay in its room; the full one kept them.
  EXPECT_LE(small.LastTableSize().bytes, small.BudgetBytes());
  EXPECT_LT(small.LastTableSize().bytes, full.LastTableSize().bytes);
}

}  // namespace
}  // namespace dd::odds
