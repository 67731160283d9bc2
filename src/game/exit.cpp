/*
 * Ends a run in a fixed order: an open round is reported as left, a loaded balance is saved, and
 * only then is the screen cleared for the farewell, whose text also goes to the observers.
 */
#include "game/exit.hpp"

#include <string>
#include <string_view>

#include "game/game.hpp"
#include "store/balance.hpp"

namespace dd {
namespace {

void Farewell(Game& game, std::string_view line) {
  game.console.WriteLine(line);
  game.Told(line);
}

}  // namespace

void ExitGame(Game& game) {
  game.keyboard.BeginExit();  // F1 pressed from here on is ignored
  GameState& s = game.state;
  // A settled round has already cleared this flag. Leaving an open one moves no money here.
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
  Farewell(game, "GOOD GAME???.... HA.  WE SHOULD HAVE PLAYED SNAP OR SOMETHING.");
  for (int i = 0; i < 3; ++i) con.WriteLine("");
  Farewell(game, "This Program Was Brought To You By MOLKWAY.");
  con.WriteLine("");
  Farewell(game, "This version, for the terminals of today, by the dealerduel developers.");
  con.WriteLine("");
  Farewell(game, "All Contributions And Cash Gifts Welcome.");
  con.WriteLine(std::string(80, '\xC4'));
  // Told last, so observers hear of the end after the save and every farewell line.
  game.Tell([&](RoundObserver& o) { o.GameEnded(game, s.balanceLoaded); });
}

}  // namespace dd
