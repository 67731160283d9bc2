#pragma once
// Where each card of a hand goes, and the cards of the round drawn there.
#include <cstdint>

#include "base/state.hpp"
#include "rules/hand.hpp"

namespace dd {

class Game;

// Hand `hand` of the tables as the kernel judges it, with `cards` its count of cards.
[[nodiscard]] inline HandValue HandAt(const GameState& s, int hand, int cards) {
  const auto slot = static_cast<std::size_t>(hand);
  return HandValue{s.handTotal[slot], s.softAces[slot], cards};
}
// The judged hand's total and soft aces back into the tables.
inline void KeepHand(GameState& s, int hand, const HandValue& value) {
  const auto slot = static_cast<std::size_t>(hand);
  s.handTotal[slot] = value.total;
  s.softAces[slot] = static_cast<std::uint16_t>(value.softAces);
}

// The anchor (cardRow, cardCol) of the next card of currentHand.
void PlaceCard(Game& game);
// currentCard as a 7 x 5 white block at the anchor: rows cardRow-1 to cardRow+5, columns
// cardCol+2 to cardCol+6. Leaves green on black.
void DrawCardFace(Game& game);
// The back over the dealer's second place (rows 2-8, columns 10-14), with its tone.
void DrawHoleCardBack(Game& game);

}  // namespace dd
