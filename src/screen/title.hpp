#pragma once
// The title panel on the right of the table, the intro's banner and the side labels.

namespace dd {

class Console;

// The brown panel: the title box and the key summary with the house limit. Leaves black on
// brown.
void DrawPanel(Console& console, int houseLimit);
// The "HOUSE vs. PLAYER" banner with its first character at (row, col), in colour + 8,
// blinking.
void DrawBanner(Console& console, int row, int col, int colour);
// The banner's trail wiped: columns 2-52 of rows 2-24 blank in green on black.
void WipeBanner(Console& console);
// "HOUSE" and "PLAYER" downwards in column 2.
void DrawSideLabels(Console& console);

}  // namespace dd
