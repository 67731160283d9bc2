#pragma once
// The opening deal: which hand gets each of its four cards, which is the hole card, and when
// the dealer's up card offers insurance.
#include <array>
#include <cstdint>

#include "base/state.hpp"
#include "rules/cards.hpp"

namespace dd {

struct OpeningCard {
  std::int16_t hand;  // DEALER_HAND or MAIN_HAND
  int number;         // the card's place in its hand, from 1
  bool faceDown;      // the hole card: out of the deck and counted, its face shown later
};

// In the order dealt: the dealer's up card, the hole card, then the player's two.
inline constexpr std::array<OpeningCard, 4> OPENING_DEAL = {{
    {DEALER_HAND, 1, false},
    {DEALER_HAND, 2, true},
    {MAIN_HAND, 1, false},
    {MAIN_HAND, 2, false},
}};

// The dealer's cards, counted from 1, that the opening deal shows face up and deals face down.
inline constexpr int DEALER_UP_CARD = [] {
  for (const OpeningCard& c : OPENING_DEAL) {
    if (c.hand == DEALER_HAND && !c.faceDown) return c.number;
  }
  return 0;
}();
inline constexpr int HOLE_CARD = [] {
  for (const OpeningCard& c : OPENING_DEAL) {
    if (c.faceDown) return c.number;
  }
  return 0;
}();
static_assert(DEALER_UP_CARD != 0 && HOLE_CARD != 0);

// The cards the opening deal gives `hand`: any more are drawn in play.
[[nodiscard]] constexpr int OpeningCardsOf(int hand) {
  int n = 0;
  for (const OpeningCard& c : OPENING_DEAL) n += c.hand == hand;
  return n;
}

// The dealer's up card offers insurance when it is an ace (asked once the player's two cards are
// dealt, unless a natural of the player's has ended the round).
[[nodiscard]] constexpr bool OffersInsurance(int upRank) {
  return upRank == ACE;
}

}  // namespace dd
