// The exact split on several engines at once: the same values as on one, to 1e-12, whichever
// engine works out which piece; stopped, it stops.
#include "coach/crew.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "odds/odds.hpp"
#include "rules/actions.hpp"

namespace dd {
namespace {

using odds::ChoiceValues;
using odds::DeckView;
using odds::Engine;
using odds::Situation;
using odds::Tuning;

struct Case {
  const char* name;
  DeckView deck;
  Situation at;
};

// A deck drawn down to the given counts of unseen cards by rank (ace first), the round's hole
// card among them; the up card and the hand are out.
DeckView Drawn(const std::vector<int>& unseen) {
  DeckView d;
  for (std::size_t r = 1; r <= odds::RANKS; ++r) {
    d.unseen[r] = static_cast<std::uint8_t>(unseen[r - 1]);
    d.earlierSeen[r] = static_cast<std::uint8_t>(4 - unseen[r - 1]);
  }
  d.faceDownOut = 1;
  d.faceDownThisRound = 1;
  return d;
}

Situation Pair(int up, int rank) {
  Situation at;
  at.dealerUp = up;
  at.dealerNaturalRuledOut = up == 1 || up >= 10;
  at.main = {rank, rank};
  return at;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  DeckView fresh = odds::FreshDeck();
  fresh.faceDownOut = 1;
  fresh.faceDownThisRound = 1;
  fresh.unseen[8] -= 2;
  fresh.unseen[6] -= 1;
  cases.push_back({"eights against a six, fresh deck", fresh, Pair(6, 8)});
  // Few enough cards that a reshuffle is in reach in the main hand's draws and the split
  // hand's: pieces after a reshuffle, tilted and not.
  DeckView late = Drawn({2, 2, 1, 2, 1, 2, 1, 2, 1, 1, 1, 1, 1});
  cases.push_back({"twos against an ace, 18 cards left", late, Pair(1, 2)});
  DeckView late9 = Drawn({1, 1, 2, 1, 2, 1, 1, 1, 3, 1, 2, 1, 1});
  cases.push_back({"nines against a seven, 18 cards left", late9, Pair(7, 9)});
  // The main hand's prompt after the split: its choices each play the split hand after it.
  Case after{"the main hand after a split of sevens",
             Drawn({2, 1, 2, 2, 1, 2, 1, 1, 1, 2, 1, 1, 1}), Pair(10, 7)};
  after.at.splitDone = true;
  after.at.main = {7, 3};
  after.at.split = {7};
  cases.push_back(after);
  return cases;
}

void ExpectSame(const ChoiceValues& a, const ChoiceValues& b) {
  for (const ActionKey& k : ACTION_KEYS) {
    const PlayerAction action = k.action;
    ASSERT_EQ(a[action].has_value(), b[action].has_value());
    if (a[action]) {
      EXPECT_NEAR(*a[action], *b[action], 1e-12);
    }
  }
}

TEST(EngineCrew, TheSplitOnSeveralEnginesIsTheSplitOnOne) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Engine one;
    const std::optional<ChoiceValues> alone = one.ValuesAtPrompt(c.deck, c.at);
    ASSERT_TRUE(alone.has_value());
    ASSERT_TRUE((*alone)[PlayerAction::Split].has_value() || c.at.splitDone);
    {
      Engine own;
      coach::EngineCrew crew(3);
      const odds::Spread spread = crew.For(own);
      Tuning t;
      t.exactSplit = true;
      t.spread = &spread;
      const std::optional<ChoiceValues> spreadOut = own.ValuesAtPrompt(c.deck, c.at, t);
      ASSERT_TRUE(spreadOut.has_value());
      ExpectSame(*alone, *spreadOut);
      // At the insurance offer the split is one of the prompt's choices after it.
      if (c.at.dealerUp == 1 && !c.at.splitDone) {
        const auto plain = one.ValuesAtInsurance(c.deck, 1, c.at.main);
        const auto spreadIns = own.ValuesAtInsurance(c.deck, 1, c.at.main, t);
        ASSERT_TRUE(plain && spreadIns);
        EXPECT_NEAR(plain->take, spreadIns->take, 1e-12);
        EXPECT_NEAR(plain->decline, spreadIns->decline, 1e-12);
      }
    }
  }
}

// A spread that does something at its k-th piece, then works it out as the crew would.
odds::Spread AtPiece(const odds::Spread& inner, std::size_t k, const std::function<void()>& f) {
  return [&inner, k, f](std::size_t count, const odds::SplitPiece& piece) {
    return inner(count, [&](Engine& e, std::size_t i) {
      if (i == k) f();
      return piece(e, i);
    });
  };
}

TEST(EngineCrew, TheCallersEngineStoppedStopsTheSplitAndTheCrewWorksAfter) {
  const Case c = Cases()[2];
  Engine own;
  coach::EngineCrew crew(3);
  const odds::Spread inner = crew.For(own);
  const odds::Spread spread = AtPiece(inner, 4, [&own] { own.Stop(); });
  Tuning t;
  t.exactSplit = true;
  t.spread = &spread;
  EXPECT_FALSE(own.ValuesAtPrompt(c.deck, c.at, t).has_value());
  own.Resume();
  Engine one;
  const std::optional<ChoiceValues> alone = one.ValuesAtPrompt(c.deck, c.at);
  const odds::Spread plainSpread = crew.For(own);
  t.spread = &plainSpread;
  const std::optional<ChoiceValues> after = own.ValuesAtPrompt(c.deck, c.at, t);
  ASSERT_TRUE(alone && after);
  ExpectSame(*alone, *after);
}

}  // namespace
}  // namespace dd
