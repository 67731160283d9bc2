#pragma once
// The opening deal: the next round's value, its four cards walked in the rules' order with a
// reshuffle on any of them, and one deal's value from its cards on (see README.md).
#include <array>

#include "odds/context.hpp"
#include "odds/odds.hpp"
#include "rules/opening.hpp"

namespace dd::odds::detail {

// An order of the opening deal's four cards: the rules' is OPENING_DEAL.
using DealOrder = std::array<OpeningCard, OPENING_DEAL.size()>;

// Whether an order deals the dealer one card up and one face down and the player's first and
// second card, each once.
constexpr bool WellFormed(const DealOrder& order) {
  int up = 0, hole = 0, first = 0, second = 0;
  for (const OpeningCard& e : order) {
    if (e.hand == DEALER_HAND) {
      ++(e.faceDown ? hole : up);
    } else if (e.hand == MAIN_HAND && !e.faceDown) {
      first += e.number == 1;
      second += e.number == 2;
    }
  }
  return up == 1 && hole == 1 && first == 1 && second == 1;
}

// The next round's expected result from the deck view, with c's way of playing (c made by
// tables).
RoundValue NextRound(Tables& tables, Context& c, const DeckView& deck);
// The same with the deal in `order` (well formed); without shortcuts every node of the deal is
// walked (the 52-card round and the shared nodes after a reshuffle not used).
RoundValue NextRound(Tables& tables, Context& c, const DeckView& deck, const DealOrder& order,
                     bool shortcuts);

}  // namespace dd::odds::detail
