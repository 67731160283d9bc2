#include "game/draw.hpp"

#include "deck/deck.hpp"
#include "game/cards.hpp"
#include "game/game.hpp"
#include "rules/rules.hpp"
#include "screen/layout.hpp"

namespace dd {
namespace {

void Reshuffle(Game& game) {
  // The cards on the table (marked with this round) stay out.
  ReturnEarlierCards(game.state);
  Console& con = game.console;
  con.SetColor(LIGHT_RED, BLACK);
  con.MoveCursor(MESSAGE_ROW, 18);
  con.Write("*I RESHUFFLED*");
  game.Told("*I RESHUFFLED*");
  game.keyboard.Pause();
  con.MoveCursor(MESSAGE_ROW, 18);
  con.Write(Blanks(17));
  con.SetColor(GREEN, BLACK);
  game.Tell([&](RoundObserver& o) { o.Reshuffled(game); });
}

}  // namespace

void DrawCard(Game& game) {
  GameState& s = game.state;
  if (s.missCount >= MISS_LIMIT) Reshuffle(game);
  for (;;) {
    const int pick = PickCard(game.random.Next());
    if (!IsCardNumber(pick)) continue;
    if (TakeCard(s, pick)) {
      ScoreCard(s);
      return;
    }
    if (++s.missCount >= MISS_LIMIT) Reshuffle(game);
  }
}

void DealCard(Game& game) {
  GameState& s = game.state;
  DrawCard(game);
  s.handTotal[s.currentHand] += s.cardValue;
  game.Tell([&](RoundObserver& o) { o.CardDealt(game, s.currentHand, s.currentCard); });
  if (game.round.hideNextCard != 0) {
    // Out of the deck and counted, but shown only as its back (drawn separately).
    game.round.hideNextCard = 0;
    return;
  }
  DrawCardFace(game);
}

}  // namespace dd
