// The deck's own tables: marks, ranks and card values, with nothing of the game around them.
#include "deck/deck.hpp"

#include <gtest/gtest.h>

namespace dd {
namespace {

TEST(InitDeck, EveryCardInTheDeckWithRanksInFourSuitBlocks) {
  GameState s;
  // Marks of 9 on entry make the check below prove that InitDeck clears them, not that they
  // happened to start at zero.
  s.cardRoundMark.fill(9);
  InitDeck(s);
  for (int k = 1; k <= DECK_SIZE; ++k) EXPECT_EQ(s.cardRoundMark[k], 0u) << k;
  // The pairs sit mostly at the ends of the four blocks of thirteen, where an off-by-one would
  // show. Rank is (card - 1) % 13 + 1: card 36 gives 35 % 13 = 9, so rank 10.
  const int ranks[][2] = {{1, 1},   {10, 10}, {13, 13}, {14, 1},  {26, 13}, {27, 1},
                          {36, 10}, {39, 13}, {40, 1},  {51, 12}, {52, 13}};
  for (const auto& [card, rank] : ranks) {
    SCOPED_TRACE("card " + std::to_string(card));
    EXPECT_EQ(s.cardRank[card], rank);
  }
}

TEST(ClearDeckMarks, ReturnsEveryCardTheCurrentRoundsToo) {
  GameState s;
  InitDeck(s);
  s.roundNumber = 5;
  // One mark of the current round and two of earlier ones: all must go, whereas a reshuffle within
  // a draw keeps the current round's cards out.
  s.cardRoundMark[1] = 5;
  s.cardRoundMark[2] = 4;
  s.cardRoundMark[52] = 1;
  s.missCount = 31;
  ClearDeckMarks(s);
  for (int k = 1; k <= DECK_SIZE; ++k) EXPECT_EQ(s.cardRoundMark[k], 0u) << k;
  EXPECT_EQ(s.missCount, 0);
  EXPECT_EQ(s.cardRank[52], 13) << "ranks stay";
}

TEST(ScoreCard, AceElevenWithASoftAceTensAndCourtsTenKeepingTheirRanks) {
  struct Case {
    int card;
    int value;
    int rank;
    int softAces;  // added to currentHand
  };
  const Case cases[] = {
      {1, 11, 1, 1},   // ace of spades
      {14, 11, 1, 1},  // ace of diamonds
      {27, 11, 1, 1},  // ace of hearts
      {40, 11, 1, 1},  // ace of clubs
      {2, 2, 2, 0},    {22, 9, 9, 0},   {10, 10, 10, 0}, {24, 10, 11, 0},
      {38, 10, 12, 0}, {52, 10, 13, 0}, {44, 5, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("card " + std::to_string(c.card));
    GameState s;
    InitDeck(s);
    s.currentHand = SPLIT_HAND;
    // Starting from one soft ace tells adding from assigning: an ace must leave 2 and any other
    // card 1.
    s.softAces[SPLIT_HAND] = 1;
    s.currentCard = static_cast<std::int16_t>(c.card);
    ScoreCard(s);
    EXPECT_EQ(s.cardValue, c.value) << c.card;
    EXPECT_EQ(s.cardRank[c.card], c.rank) << c.card;
    EXPECT_EQ(s.softAces[SPLIT_HAND], 1 + c.softAces) << c.card;
    EXPECT_EQ(s.softAces[MAIN_HAND], 0) << "only the current hand";
    EXPECT_EQ(s.handTotal[SPLIT_HAND], 0) << "scoring adds nothing to the total";
  }
}

}  // namespace
}  // namespace dd
