// Where the round's value prices its splits hand by hand it is marked approximate late in a
// deck: the bound NextRoundErrorBound gives holds on random small decks against every split
// priced exactly, and it falls within 0.001 of the wager only where the deck is large enough.
#include "odds/approx.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "odds/odds.hpp"
#include "rules/cards.hpp"

namespace dd::odds {
namespace {

// `unseen` cards left of a shuffled deck and `earlier` seen in earlier rounds (the rest are
// the table's, out for the round), `earlierDown` of the unseen out face down (earlier hole cards
// never turned up). Few earlier cards keep the round after a reshuffle small, and so the exact
// split quick; bench_approx measures decks drawn down from all 52.
DeckView DrawnDown(std::mt19937& rng, int unseen, int earlier, int earlierDown) {
  std::vector<int> cards;
  for (int r = 1; r <= RANKS; ++r) {
    for (int k = 0; k < 4; ++k) cards.push_back(r);
  }
  std::shuffle(cards.begin(), cards.end(), rng);
  DeckView d;
  for (int i = 0; i < unseen + earlier; ++i) {
    const auto r = static_cast<std::size_t>(cards[static_cast<std::size_t>(i)]);
    ++(i < unseen ? d.unseen[r] : d.earlierSeen[r]);
  }
  d.faceDownOut = earlierDown;
  return d;
}

TEST(ApproxTest, TheNextRoundsBoundHoldsOnSmallDecksPricedExactly) {
  std::mt19937 rng(2027);
  Tuning exact;
  exact.exactSplit = true;
  struct Size {
    int unseen, earlier, earlierDown;
  };
  double largest = 0;
  for (const Size size :
       {Size{6, 4, 0}, Size{7, 4, 0}, Size{7, 6, 0}, Size{8, 4, 1}, Size{8, 6, 0}, Size{9, 4, 0}}) {
    const DeckView d = DrawnDown(rng, size.unseen, size.earlier, size.earlierDown);
    SCOPED_TRACE(std::to_string(d.InDeck()) + " in the deck, " + std::to_string(size.earlier) +
                 " earlier");
    const double byHand = ValueOfNextRound(d).best;
    const double whole = ValueOfNextRound(d, exact).best;
    EXPECT_LE(std::abs(byHand - whole), NextRoundErrorBound(d));
    largest = std::max(largest, std::abs(byHand - whole));
  }
  EXPECT_GT(largest, SHOWN_EXACT_WITHIN) << "on these decks the mark is called for";
}

TEST(ApproxTest, MarkedExactlyWhereTheMeasuredErrorCanPassATenthOfAPercent) {
  // The deck the game reaches with every card out and seen deals a fresh deck's round: its
  // first draw reshuffles.
  DeckView empty;
  empty.earlierSeen = FreshDeck().unseen;
  EXPECT_FALSE(NextRoundMayBeOff(empty));
  EXPECT_FALSE(NextRoundMayBeOff(FreshDeck()));
  for (int inDeck = 1; inDeck <= DECK_SIZE; ++inDeck) {
    SCOPED_TRACE(inDeck);
    const bool late = inDeck <= 25;
    EXPECT_EQ(NextRoundErrorBound(inDeck) > SHOWN_EXACT_WITHIN, late);
    EXPECT_EQ(UpCardRowErrorBound(inDeck) > SHOWN_EXACT_WITHIN, late);
    EXPECT_GE(NextRoundErrorBound(inDeck), 1e-5) << "the fresh deck's own error";
  }
  // Face-down cards out are unseen but not in the deck: the bound goes by the deck.
  DeckView d = FreshDeck();
  for (int r = 1; r <= RANKS; ++r) {
    const auto i = static_cast<std::size_t>(r);
    d.earlierSeen[i] = static_cast<std::uint8_t>(d.unseen[i] - (r <= 4 ? 4 : 0));
    d.unseen[i] = static_cast<std::uint8_t>(r <= 4 ? 4 : 0);
  }
  d.faceDownOut = 2;
  ASSERT_EQ(d.InDeck(), 14);
  EXPECT_TRUE(NextRoundMayBeOff(d));
}

}  // namespace
}  // namespace dd::odds
