#include "deck/deck.hpp"

#include <string>

#include "game/game.hpp"
#include "screen/cards.hpp"
#include "screen/layout.hpp"

namespace dd {
namespace {

void Reshuffle(Game& game) {
  GameState& s = game.state;
  // The cards on the table (marked with this round) stay out.
  for (int k = 1; k <= DECK_SIZE; ++k) {
    if (s.cardRoundMark[k] != s.roundNumber) s.cardRoundMark[k] = 0;
  }
  s.missCount = 0;
  Console& con = game.console;
  con.SetColor(LIGHT_RED, BLACK);
  con.MoveCursor(MESSAGE_ROW, 18);
  con.Write("*I RESHUFFLED*");
  game.keyboard.Pause();
  con.MoveCursor(MESSAGE_ROW, 18);
  con.Write(std::string(17, ' '));
  con.SetColor(GREEN, BLACK);
}

}  // namespace

void InitDeck(GameState& s) {
  for (int k = 1; k <= DECK_SIZE; ++k) s.cardRoundMark[k] = 0;
  for (int suit = 0; suit < DECK_SIZE; suit += 13) {
    for (int rank = 1; rank <= 13; ++rank) s.cardRank[suit + rank] = rank;
  }
}

void ClearDeckMarks(GameState& s) {
  for (int k = 1; k <= DECK_SIZE; ++k) s.cardRoundMark[k] = 0;
  s.missCount = 0;
}

void DrawCard(Game& game) {
  GameState& s = game.state;
  if (s.missCount >= MISS_LIMIT) Reshuffle(game);
  for (;;) {
    // 0 to 52, all equally likely; 0 is thrown back without counting as a miss.
    // The product is never negative for a source in [0, 1), so dropping the fraction is the
    // floor; any negative one a source might give still lands at or below 0, thrown back.
    const int pick = static_cast<int>(game.random.Next() * 53.0);
    if (pick <= 0 || pick > DECK_SIZE) continue;
    if (s.cardRoundMark[pick] == 0) {
      s.currentCard = static_cast<std::int16_t>(pick);
      s.missCount = 0;
      s.cardRoundMark[pick] = s.roundNumber;
      ScoreCard(s);
      return;
    }
    if (++s.missCount >= MISS_LIMIT) Reshuffle(game);
  }
}

void ScoreCard(GameState& s) {
  const int rank = s.cardRank[s.currentCard];
  if (rank == 1) {
    s.cardValue = 11;
    ++s.softAces[s.currentHand];
  } else if (rank > 10) {
    s.cardValue = 10;
  } else {
    s.cardValue = static_cast<std::int16_t>(rank);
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
