#pragma once

namespace dd {

class Game;

// The brown title panel with the key summary; then the intro and the side labels. Leaves
// green on black.
void DrawTitlePanel(Game& game);
// The "HOUSE vs. PLAYER" banner down and up the table, a tone and a tick at every step, then
// the pause and the wipe.
void PlayIntroAnimation(Game& game);

}  // namespace dd
