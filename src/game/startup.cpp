#include "game/startup.hpp"

#include "base/errors.hpp"
#include "deck/deck.hpp"
#include "game/exit.hpp"
#include "game/intro.hpp"
#include "game/steps.hpp"
#include "rules/rules.hpp"
#include "screen/layout.hpp"
#include "store/balance.hpp"

namespace dd {

void OpenTable(Game& game) {
  GameState& s = game.state;
  Console& con = game.console;
  // The random source is seeded by whoever made it: from the clock, or a chosen seed.
  const std::uint8_t found = con.ReadCellColors(1, 1);
  s.savedForeground = found & 15;
  s.savedBackground = (found & 112) / 16;
  s.houseLimit = HOUSE_LIMIT;
  con.SetColor(GREEN, BLACK);
  con.SetCursor(false, 0, 0);
  s.soundOn = 1;
  game.keyboard.ArmHotkeys();
  con.ClearScreen();
  DrawFrame(con);
}

void StartUp(Game& game) {
  GameState& s = game.state;
  Console& con = game.console;
  // Before anything is drawn, so that a second copy in this folder is refused at once and
  // leaves the file as it was; the first copy's run is left alone. A file that no save could
  // reach is refused as early, rather than after the intro (the load checks it again).
  game.balanceLock.emplace(game.balancePath);
  CheckSaveable(game.balancePath);
  OpenTable(game);
  game.keyboard.CheckHotkeys();
  DrawTitlePanel(game);
  con.SetColor(GREEN, BLACK);
  con.MoveCursor(7, 7);
  con.Write("WELCOME TO... BLACKJACK!");
  game.Told("WELCOME TO... BLACKJACK!");
  game.keyboard.Pause();

  RemoveTemporaries(*game.balanceLock);
  // A first line of junk can take a while to pass over: signals, Ctrl-C and F1 are served
  // during the read as in any wait (a wait with its deadline now returns at once), so that a
  // stop ends the load. Keys typed then wait in the buffer as during a pause.
  s.Balance = LoadBalance(game.balancePath, [&game] {
    game.terminal.WaitForInput(game.clock.Now(), game.keyboard);
    game.keyboard.CheckHotkeys();
  });
  s.balanceLoaded = true;
  game.keyboard.CheckHotkeys();
  s.roundNumber = 0;
  s.missCount = 0;
  InitDeck(s);
}

int RunGame(Game& game) {
  try {
    StartUp(game);
    PlayRounds(game);
  } catch (const ExitRequest&) {
    ExitGame(game);
  }
  return 0;
}

}  // namespace dd
