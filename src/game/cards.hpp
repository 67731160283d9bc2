#pragma once
// Where each card of a hand goes, and the cards of the round drawn there.

namespace dd {

class Game;

// The anchor (cardRow, cardCol) of the next card of currentHand.
void PlaceCard(Game& game);
// currentCard as a 7 x 5 white block at the anchor: rows cardRow-1 to cardRow+5, columns
// cardCol+2 to cardCol+6. Leaves green on black.
void DrawCardFace(Game& game);
// The back over the dealer's second place (rows 2-8, columns 10-14), with its tone.
void DrawHoleCardBack(Game& game);

}  // namespace dd
