#pragma once
// The one deck: which cards are out, drawing with its reshuffle rule, card values, dealing.

namespace dd {

class Game;
struct GameState;

// Picks of cards already out, in one draw, that force a reshuffle.
inline constexpr int MISS_LIMIT = 50;

// Every card in the deck, ranks filled in.
void InitDeck(GameState& s);
// Every card back in the deck, the current round's too; shows nothing.
void ClearDeckMarks(GameState& s);
// Sets currentCard to a card that was in the deck and marks it with the round; may reshuffle.
void DrawCard(Game& game);
// cardValue of currentCard; an ace also counts one more soft ace in currentHand.
void ScoreCard(GameState& s);
// Draws a card into currentHand and shows it at the card anchor, or keeps it face down.
void DealCard(Game& game);

}  // namespace dd
