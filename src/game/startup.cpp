#include "game/startup.hpp"

#include "game/errors.hpp"
#include "screen/layout.hpp"

namespace dd {

void StartUp(Game& game) {
  GameState& s = game.state;
  Console& con = game.console;
  // The random source is seeded by whoever made it (from the clock, or a chosen seed).
  const std::uint8_t found = con.ReadCellColors(1, 1);
  s.savedForeground = found & 15;
  s.savedBackground = (found & 112) / 16;
  s.houseLimit = 100000;
  con.SetColor(GREEN, BLACK);
  con.SetCursor(false, 0, 0);
  s.soundOn = 1;
  game.keyboard.ArmHotkeys();
  con.ClearScreen();
  DrawFrame(con);
  game.keyboard.CheckHotkeys();
  con.SetColor(GREEN, BLACK);
  con.MoveCursor(7, 7);
  con.Write("WELCOME TO... BLACKJACK!");
}

int RunGame(Game& game) {
  try {
    StartUp(game);
    // Until the rounds exist the table waits here for a key; ESC and F1 end the run.
    for (;;) game.keyboard.ReadKey();
  } catch (const ExitRequest&) {
    game.keyboard.BeginExit();
    return 0;
  }
}

}  // namespace dd
