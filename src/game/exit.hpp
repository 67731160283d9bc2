#pragma once

namespace dd {

class Game;

// The one orderly end: saves the balance (unless it was never loaded), then leaves the
// farewell on the console in the colours the screen had at start. The caller ends the program
// with status 0.
void ExitGame(Game& game);

}  // namespace dd
