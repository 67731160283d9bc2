#pragma once
// Drawing from the one deck, with its reshuffle, and dealing a card into a hand.

namespace dd {

class Game;

// Sets currentCard to a card that was in the deck and marks it with the round; may reshuffle.
void DrawCard(Game& game);
// Draws a card into currentHand and shows it at the card anchor, or keeps it face down.
void DealCard(Game& game);

}  // namespace dd
