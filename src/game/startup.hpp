#pragma once
#include "game/game.hpp"

namespace dd {

// The whole run: start-up, then the rounds until the exit sequence. Returns the exit status.
// Throws AbortRun (a signal, the terminal gone) and FatalError (a file that failed).
int RunGame(Game& game);

// The start-up steps up to the welcome pause.
void StartUp(Game& game);

// The start-up's first steps, shared with runs that have no terminal: the colours found, the
// house limit, the console set up, the sound on, the hotkeys armed, the screen cleared and the
// frame drawn.
void OpenTable(Game& game);

}  // namespace dd
