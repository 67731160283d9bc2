#include "game/exit.hpp"

#include <string>

#include "game/game.hpp"
#include "store/balance.hpp"

namespace dd {

void ExitGame(Game& game) {
  game.keyboard.BeginExit();  // F1 pressed from here on is ignored
  GameState& s = game.state;
  if (game.roundOpen) {
    game.roundOpen = false;
    game.Tell([&](RoundObserver& o) { o.RoundLeft(game); });
  }
  // A balance that was never loaded must never replace the stored one.
  if (s.balanceLoaded) game.saveNotice = SaveBalance(game.balancePath, s.Balance);

  Console& con = game.console;
  con.SetCursor(false, 0, 0);
  con.SetColor(s.savedForeground, s.savedBackground);
  con.ClearScreen();
  con.WriteLine("GOOD GAME???.... HA.  WE SHOULD HAVE PLAYED SNAP OR SOMETHING.");
  for (int i = 0; i < 3; ++i) con.WriteLine("");
  con.WriteLine("This Program Was Brought To You By MOLKWAY.");
  con.WriteLine("");
  con.WriteLine("This version, for the terminals of today, by the dealerduel developers.");
  con.WriteLine("");
  con.WriteLine("All Contributions And Cash Gifts Welcome.");
  con.WriteLine(std::string(80, '\xC4'));
}

}  // namespace dd
