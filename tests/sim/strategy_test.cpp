// The simulated players' answers: the rules of each, and no answer the game would refuse.
#include "sim/strategy.hpp"

#include <gtest/gtest.h>

namespace dd::sim {
namespace {

// Builds a view of a hand by its total and count of soft aces, with no real cards behind it. A
// double is on offer just for two cards, and canSplit is not set here.
HandView Hand(int total, int softAces, int cards, int up) {
  HandView h;
  h.total = total;
  h.softAces = softAces;
  h.cards = cards;
  h.dealerUp = up;
  h.canDouble = cards == 2;
  return h;
}

// Two aces would count 22, so one drops to 1: the pair is a soft 12 with one ace still at 11.
// Other pairs are hard, such as eights at 16.
HandView Pair(int value, int up) {
  HandView h = value == 11 ? Hand(12, 1, 2, up) : Hand(2 * value, 0, 2, up);
  h.canSplit = true;
  h.pairValue = value;
  return h;
}

// An ace's value both as the dealer's up card and as a pair value, so up cards run from 2 to 11.
constexpr int ACE = 11;

TEST(Strategy, NeverAsksForADoubleOrASplitTheGameWouldRefuse) {
  for (const Strategy s : {Strategy::Basic, Strategy::Stand, Strategy::Dealer}) {
    SCOPED_TRACE(StrategyName(s));
    for (int up = 2; up <= ACE; ++up) {
      for (int cards = 2; cards <= 6; ++cards) {
        for (int soft = 0; soft <= 1; ++soft) {
          // Soft totals start at 12, a pair of aces, and hard ones at 4, a pair of twos.
          for (int total = soft ? 12 : 4; total <= 21; ++total) {
            HandView h = Hand(total, soft, cards, up);
            // Overrides what Hand sets for two cards, so that even a hard 11 has to be answered
            // without a double.
            h.canDouble = false;
            const PlayerAction d = Decide(s, h);
            EXPECT_NE(d, PlayerAction::Double) << total << " vs " << up;
            EXPECT_NE(d, PlayerAction::Split) << total << " vs " << up;
          }
        }
      }
    }
  }
}

// Many cells with four or more cards hit where two cards would stand, because five cards under 21
// win outright. A soft 21 of five cards risks nothing: its hard count is 11, so a ten brings 21 at
// worst.
TEST(Strategy, BasicStrategyCells) {
  struct Case {
    const char* what;
    HandView hand;
    PlayerAction expected;
  };
  const Case cases[] = {
      {"aces always split", Pair(ACE, 10), PlayerAction::Split},
      {"eights always split", Pair(8, ACE), PlayerAction::Split},
      {"tens never split", Pair(10, 6), PlayerAction::Stand},
      {"fives are a ten to double", Pair(5, 6), PlayerAction::Double},
      {"hard 11 doubles against a 6", Hand(11, 0, 2, 6), PlayerAction::Double},
      {"hard 11 with three cards hits", Hand(11, 0, 3, 6), PlayerAction::Hit},
      {"hard 12 stands against a 4", Hand(12, 0, 2, 4), PlayerAction::Stand},
      {"hard 16 hits against a ten", Hand(16, 0, 2, 10), PlayerAction::Hit},
      {"hard 17 stands against an ace", Hand(17, 0, 2, ACE), PlayerAction::Stand},
      {"hard 13 with three cards hits against a 2", Hand(13, 0, 3, 2), PlayerAction::Hit},
      {"hard 16 with four cards hits against a 6", Hand(16, 0, 4, 6), PlayerAction::Hit},
      {"hard 17 with four cards hits against a ten", Hand(17, 0, 4, 10), PlayerAction::Hit},
      {"hard 17 with four cards stands against a 7", Hand(17, 0, 4, 7), PlayerAction::Stand},
      {"soft 18 doubles against a 4, stands when it cannot", Hand(18, 1, 2, 4),
       PlayerAction::Double},
      {"soft 18 hits against a 9", Hand(18, 1, 2, 9), PlayerAction::Hit},
      {"soft 19 with three cards hits", Hand(19, 1, 3, 6), PlayerAction::Hit},
      {"soft 21 with four cards hits for the five-card win", Hand(21, 1, 4, 10), PlayerAction::Hit},
      {"soft 21 with five cards hits", Hand(21, 1, 5, 10), PlayerAction::Hit},
      {"hard 21 with five cards stands", Hand(21, 0, 5, 10), PlayerAction::Stand},
      {"a split hand of an ace and a ten stands", Hand(21, 1, 2, 6), PlayerAction::Stand},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decide(Strategy::Basic, c.hand), c.expected);
  }
  // The soft 18 against a 4 from the table again, now without the double: the fallback is to
  // stand, not to hit.
  HandView soft18 = Hand(18, 1, 2, 4);
  soft18.canDouble = false;
  EXPECT_EQ(Decide(Strategy::Basic, soft18), PlayerAction::Stand);
}

TEST(Strategy, TheOtherPlayersFollowTheirOneRule) {
  for (int up = 2; up <= ACE; ++up) {
    for (int soft = 0; soft <= 1; ++soft) {
      for (int total = soft ? 12 : 4; total <= 21; ++total) {
        const HandView h = Hand(total, soft, 2, up);
        EXPECT_EQ(Decide(Strategy::Stand, h), PlayerAction::Stand);
        // A hard 17 stands and a soft 17 hits; from 18 up both stand.
        const bool hits = total < 17 || (total == 17 && soft);
        EXPECT_EQ(Decide(Strategy::Dealer, h), hits ? PlayerAction::Hit : PlayerAction::Stand)
            << total << (soft ? " soft" : " hard");
      }
    }
  }
  // The eights are played as a plain 16, which is under 17.
  EXPECT_EQ(Decide(Strategy::Dealer, Pair(8, 10)), PlayerAction::Hit) << "the dealer never splits";
}

TEST(Strategy, NamesRoundTrip) {
  for (const Strategy s : {Strategy::Basic, Strategy::Stand, Strategy::Dealer}) {
    EXPECT_EQ(StrategyFromName(StrategyName(s)), s);
  }
  // Lookup is case-sensitive, and an unknown name gives an empty result, not a default strategy.
  EXPECT_FALSE(StrategyFromName("Basic"));
  EXPECT_FALSE(StrategyFromName(""));
}

}  // namespace
}  // namespace dd::sim
