#include "game/cards.hpp"

#include "game/cues.hpp"
#include "game/game.hpp"
#include "screen/cards.hpp"

namespace dd {

void PlaceCard(Game& game) {
  GameState& s = game.state;
  const RoundState& r = game.round;
  if (s.currentHand == DEALER_HAND) {
    s.cardRow = 3;
    s.cardCol = static_cast<std::int16_t>(6 * r.dealerCardCount - 4);
  } else {
    s.cardRow = s.currentHand == SPLIT_HAND ? 19 : 11;
    s.cardCol = static_cast<std::int16_t>(6 * r.playerCardCount - 4);
  }
}

void DrawCardFace(Game& game) {
  const GameState& s = game.state;
  DrawCardFace(game.console, s.currentCard, s.cardRank[s.currentCard], s.cardRow, s.cardCol);
}

void DrawHoleCardBack(Game& game) {
  // The back's colours are set before the tone, which shows the screen as it sounds.
  game.console.SetColor(LIGHT_BLUE, WHITE);
  ToneLow(game);
  DrawCardBack(game.console);
}

}  // namespace dd
