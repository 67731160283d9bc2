// A hand's value as its cards come and how it is judged, the dealer's next move: each as a table
// of literal hands, written out as the game counts them.
#include "rules/hand.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace dd {

namespace {

// Ranks run from 1 for an ace to 13 for a king, and each test turns a literal list of them into a
// HandValue with HandOfRanks, which adds up without softening. Judge and OpeningNatural may then
// soften aces in the hand they are given, so their tables hold the total and soft aces left
// afterwards. NextDealerMove only names the move, and the caller applies SoftenAce itself before
// asking again.
constexpr int J = 11, Q = 12, K = 13;

// Joins the rank numbers with commas for failure messages, so 10, 6 and a king read "10,6,13"; an
// empty hand gives an empty string.
std::string Shown(const std::vector<int>& ranks) {
  std::string out;
  for (const int r : ranks) out += (out.empty() ? "" : ",") + std::to_string(r);
  return out;
}

TEST(HandValue, EachCardAddsItsValueAndAnAceJoinsSoft) {
  struct Case {
    std::vector<int> ranks;
    int total, softAces, cards;
  };
  const Case cases[] = {
      {{}, 0, 0, 0},       {{1}, 11, 1, 1},       {{1, 1}, 22, 2, 2},   {{K, Q}, 20, 0, 2},
      {{10, J}, 20, 0, 2}, {{1, 6, 1}, 28, 2, 3}, {{2, 3, 4}, 9, 0, 3}, {{9, 1, K}, 30, 1, 3},
  };
  for (const Case& c : cases) {
    // No ace is softened at this stage, even over 21: ace, 6, ace is 11 + 6 + 11 = 28 with both
    // aces still soft.
    const HandValue hand = HandOfRanks(c.ranks);
    EXPECT_EQ(hand.total, c.total) << Shown(c.ranks);
    EXPECT_EQ(hand.softAces, c.softAces) << Shown(c.ranks);
    EXPECT_EQ(hand.cards, c.cards) << Shown(c.ranks);
  }
}

TEST(Judge, SoftensThenBustBeforeDoubledBeforeFiveCardsElsePrompt) {
  struct Case {
    std::vector<int> ranks;
    bool doubled;
    AfterCard after;
    int total, softAces;
  };
  const Case cases[] = {
      {{10, 6, K}, false, AfterCard::Bust, 26, 0},
      {{10, 6, K}, true, AfterCard::Bust, 26, 0},     // a doubled hand still busts first
      {{1, 5, K, K}, false, AfterCard::Bust, 26, 0},  // its ace softened, still over
      {{1, 6, 9}, false, AfterCard::Prompt, 16, 0},
      {{1, 1, 9}, false, AfterCard::Prompt, 21, 1},  // one ace softened of two
      {{1, 6}, false, AfterCard::Prompt, 17, 1},     // soft: nothing to soften
      {{5, 6, 7}, true, AfterCard::Stands, 18, 0},
      {{1, 6, 9}, true, AfterCard::Stands, 16, 0},
      {{2, 3, 2, 4, 5}, false, AfterCard::FiveCards, 16, 0},
      {{2, 3, 2, 4, 5}, true, AfterCard::Stands, 16, 0},   // doubled is judged before five cards
      {{2, 3, 2, 4, K}, false, AfterCard::Prompt, 21, 0},  // five cards at 21 win nothing at once
      {{1, 1, 1, 1, 6}, false, AfterCard::FiveCards, 20, 1},
      {{1, 1, 1, 1, 7}, false, AfterCard::Prompt, 21, 1},
      {{2, 2, 2, 2, 2, 9}, false, AfterCard::FiveCards, 19, 0},
      {{10, 2, 1, 2, 3}, false, AfterCard::FiveCards, 18, 0},
  };
  for (const Case& c : cases) {
    // Not const, because Judge softens in place and the checks on total and softAces must come
    // after it. Ace, 5, king, king starts at 36, drops to 26 with its only ace softened, and is
    // bust. Four aces and a 6 start at 50 and lose 10 three times to reach 20, so one ace stays
    // soft.
    HandValue hand = HandOfRanks(c.ranks);
    EXPECT_EQ(Judge(hand, c.doubled), c.after) << Shown(c.ranks) << " doubled " << c.doubled;
    EXPECT_EQ(hand.total, c.total) << Shown(c.ranks);
    EXPECT_EQ(hand.softAces, c.softAces) << Shown(c.ranks);
    // Softening changes what an ace counts, not how many cards are held, and the five-card result
    // depends on that number.
    EXPECT_EQ(hand.cards, static_cast<int>(c.ranks.size())) << Shown(c.ranks);
  }
}

TEST(OpeningNatural, AnAceAndATenOnlyAndAPairOfAcesCountsTwelve) {
  struct Case {
    int first, second;
    bool natural;
    int total, softAces;
  };
  const Case cases[] = {
      {1, K, true, 21, 1},  {10, 1, true, 21, 1}, {1, 1, false, 12, 1},
      {K, Q, false, 20, 0}, {9, 1, false, 20, 1}, {2, 3, false, 5, 0},
  };
  for (const Case& c : cases) {
    // A pair of aces starts at 22 and is softened once to 12, with one ace still soft; the other
    // pairs keep the total they were dealt.
    HandValue hand = HandOfRanks(std::vector<int>{c.first, c.second});
    EXPECT_EQ(OpeningNatural(hand), c.natural) << c.first << "," << c.second;
    EXPECT_EQ(hand.total, c.total) << c.first << "," << c.second;
    EXPECT_EQ(hand.softAces, c.softAces) << c.first << "," << c.second;
    // IsNaturalPair answers from the two ranks alone, and must agree with OpeningNatural in either
    // order of ace and ten.
    EXPECT_EQ(IsNaturalPair(c.first, c.second), c.natural) << c.first << "," << c.second;
  }
}

TEST(NextDealerMove, DrawsBelowSeventeenAndOnSoftSeventeenSoftensOverTwentyOne) {
  struct Case {
    int total, softAces;
    DealerMove move;
  };
  const Case cases[] = {
      {2, 0, DealerMove::Draw},       {16, 0, DealerMove::Draw},
      {17, 0, DealerMove::Stand},     {17, 1, DealerMove::Draw},
      {18, 1, DealerMove::Stand},     {21, 0, DealerMove::Stand},
      {21, 1, DealerMove::Stand},     {22, 0, DealerMove::Bust},
      {26, 0, DealerMove::Bust},      {22, 1, DealerMove::SoftenAce},
      {22, 2, DealerMove::SoftenAce}, {27, 1, DealerMove::SoftenAce},
  };
  for (const Case& c : cases) {
    // The total and the soft aces decide each case here, with the card count held at 2: 17 stands
    // when hard but draws when soft, and 22 busts only when no soft ace is left.
    EXPECT_EQ(NextDealerMove(HandValue{c.total, c.softAces, 2}), c.move)
        << c.total << " with " << c.softAces << " soft";
  }
}

TEST(NextDealerMove, ASoftenedHandIsJudgedByTheWholeRuleAgain) {
  // A and 6 draw on the soft 17; a king makes 27, softened to a hard 17 that stands. A and 5
  // with a king: 26 softened to 16, which draws again.
  struct Case {
    std::vector<int> ranks;
    std::vector<DealerMove> moves;
    int total;
  };
  const Case cases[] = {
      {{1, 6, K}, {DealerMove::SoftenAce, DealerMove::Stand}, 17},
      {{1, 5, K}, {DealerMove::SoftenAce, DealerMove::Draw}, 16},
      {{1, 1, 9}, {DealerMove::SoftenAce, DealerMove::Stand}, 21},
      {{1, 1, K, K}, {DealerMove::SoftenAce, DealerMove::SoftenAce, DealerMove::Bust}, 22},
      {{1, 1, 1, K},
       {DealerMove::SoftenAce, DealerMove::SoftenAce, DealerMove::SoftenAce, DealerMove::Draw},
       13},
  };
  for (const Case& c : cases) {
    HandValue hand = HandOfRanks(c.ranks);
    std::vector<DealerMove> moves;
    // Each pass uses up one soft ace, so the loop ends once the hand stands, draws or busts. Three
    // aces and a king go 43, 33, 23, 13, giving three SoftenAce moves and then Draw.
    for (;;) {
      const DealerMove move = NextDealerMove(hand);
      moves.push_back(move);
      if (move != DealerMove::SoftenAce) break;
      SoftenAce(hand);
    }
    EXPECT_EQ(moves, c.moves) << Shown(c.ranks);
    EXPECT_EQ(hand.total, c.total) << Shown(c.ranks);
  }
}

}  // namespace
}  // namespace dd
