#pragma once
// The one deck: which cards are out, picking a card, scoring it. Functions of the deck's own
// tables; drawing with its reshuffle message lives with the game, card values in rules/.
#include <cstdint>

#include "base/state.hpp"
#include "rules/cards.hpp"

namespace dd {

// Every card in the deck, ranks filled in.
void InitDeck(GameState& s);
// Every card back in the deck, the current round's too; shows nothing.
void ClearDeckMarks(GameState& s);
// The reshuffle's marks: every card back but those of the current round, which are on the table.
void ReturnEarlierCards(GameState& s);

// The card number a uniform [0, 1) value picks: 0 to 52, all equally likely; 0, and anything
// outside 1 to 52, is thrown back without counting as a miss.
[[nodiscard]] constexpr int PickCard(double u) {
  // The product is never negative for a source in [0, 1), so dropping the fraction is the
  // floor; any negative one a source might give still lands at or below 0, thrown back.
  return static_cast<int>(u * (DECK_SIZE + 1));
}
[[nodiscard]] constexpr bool IsCardNumber(int pick) {
  return pick >= 1 && pick <= DECK_SIZE;
}

// Takes card `pick` (a card number) if it is in the deck: it becomes currentCard, marked with the
// round, and the misses start again. False (nothing changed) when it is already out.
[[nodiscard]] bool TakeCard(GameState& s, int pick);

// cardValue of currentCard; an ace also counts one more soft ace in currentHand.
void ScoreCard(GameState& s);

}  // namespace dd
