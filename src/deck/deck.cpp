/*
 * Tracks the deck through cardRoundMark: 0 means in the deck, otherwise the round that took the
 * card.
 */
#include "deck/deck.hpp"

namespace dd {

void InitDeck(GameState& s) {
  for (int k = 1; k <= DECK_SIZE; ++k) s.cardRoundMark[k] = 0;
  // suit is an offset of 0, 13, 26 or 39, so card 14 is rank 1 again.
  for (int suit = 0; suit < DECK_SIZE; suit += 13) {
    for (int rank = 1; rank <= 13; ++rank) s.cardRank[suit + rank] = rank;
  }
}

void ClearDeckMarks(GameState& s) {
  for (int k = 1; k <= DECK_SIZE; ++k) s.cardRoundMark[k] = 0;
  s.missCount = 0;
}

void ReturnEarlierCards(GameState& s) {
  for (int k = 1; k <= DECK_SIZE; ++k) {
    if (s.cardRoundMark[k] != s.roundNumber) s.cardRoundMark[k] = 0;
  }
  s.missCount = 0;
}

bool TakeCard(GameState& s, int pick) {
  if (s.cardRoundMark[pick] != 0) return false;
  s.currentCard = static_cast<std::int16_t>(pick);
  s.missCount = 0;
  // roundNumber must not be 0, or the card would still count as in the deck.
  s.cardRoundMark[pick] = s.roundNumber;
  return true;
}

void ScoreCard(GameState& s) {
  const int rank = s.cardRank[s.currentCard];
  s.cardValue = static_cast<std::int16_t>(ValueOfRank(rank));
  if (rank == 1) ++s.softAces[s.currentHand];
}

}  // namespace dd
