#pragma once
// Card faces and the hole card's back, drawn from explicit arguments.

namespace dd {

class Console;

// Card number `card` (its suit from the quarter of the deck) of rank `rank` as a 7 x 5 white
// block at the anchor (row, col): rows row-1 to row+5, columns col+2 to col+6. Leaves green on
// black.
void DrawCardFace(Console& console, int card, int rank, int row, int col);
// The back over the dealer's second place (rows 2-8, columns 10-14). Leaves green on black.
void DrawCardBack(Console& console);

}  // namespace dd
