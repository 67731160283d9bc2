// The opening deal's order, its hole card, and the up card that offers insurance.
#include "rules/opening.hpp"

#include <gtest/gtest.h>

namespace dd {
namespace {

// Compares the deal entry by entry with a literal table, so a swapped order or a wrong card turned
// down fails at its own position.
TEST(OpeningDeal, DealerUpThenTheHoleCardThenThePlayersTwo) {
  struct Card {
    int hand, number;
    bool faceDown;
  };
  const Card expected[] = {{DEALER_HAND, 1, false},
                           {DEALER_HAND, 2, true},
                           {MAIN_HAND, 1, false},
                           {MAIN_HAND, 2, false}};
  // Must stop the test on a mismatch: the loop below runs to OPENING_DEAL's size and would index
  // past the end of a shorter table.
  ASSERT_EQ(OPENING_DEAL.size(), std::size(expected));
  for (std::size_t i = 0; i < OPENING_DEAL.size(); ++i) {
    EXPECT_EQ(OPENING_DEAL[i].hand, expected[i].hand) << "card " << i + 1;
    EXPECT_EQ(OPENING_DEAL[i].number, expected[i].number) << "card " << i + 1;
    EXPECT_EQ(OPENING_DEAL[i].faceDown, expected[i].faceDown) << "card " << i + 1;
  }
  // Card numbers count from 1 within a hand, so these match the dealer's two rows above: 1 face
  // up, 2 face down.
  EXPECT_EQ(DEALER_UP_CARD, 1);
  EXPECT_EQ(HOLE_CARD, 2);
  EXPECT_EQ(OpeningCardsOf(DEALER_HAND), 2);
  EXPECT_EQ(OpeningCardsOf(MAIN_HAND), 2);
  EXPECT_EQ(OpeningCardsOf(SPLIT_HAND), 0);
}

TEST(OffersInsurance, OnlyAnAceUp) {
  // Runs through the ten-value ranks too, which must not offer insurance although they can also
  // hide a natural.
  for (int rank = ACE; rank <= KING; ++rank) EXPECT_EQ(OffersInsurance(rank), rank == 1) << rank;
}

}  // namespace
}  // namespace dd
