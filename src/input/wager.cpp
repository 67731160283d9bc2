#include "input/wager.hpp"

#include "game/errors.hpp"
#include "game/game.hpp"
#include "input/sound.hpp"
#include "screen/layout.hpp"
#include "store/numbers.hpp"

namespace dd {

std::string ReadWager(Game& game) {
  Console& con = game.console;
  Keyboard& keys = game.keyboard;
  keys.FlushKeys();  // e.g. the RETURN that ended the previous round
  std::string wagerText;
  int typedCount = 0;
  for (;;) {
    con.MoveCursor(WAGER_ROW, WAGER_COL + typedCount);
    con.SetCursor(true, 0, 31);
    // Waiting for the key replaces polling in a loop: the same keys are served at once, and a
    // game sitting at the prompt uses no processor time.
    keys.WaitForKey();
    const std::string key = keys.PollKey();

    if (key == KEY_BACKSPACE || key == KEY_LEFT) {
      if (typedCount > 0) {
        --typedCount;
        con.MoveCursor(WAGER_ROW, WAGER_COL + typedCount);
        con.SetCursor(false, 0, 0);
        con.Write("  ");
        ToneHigh(game);
        wagerText.resize(static_cast<std::size_t>(typedCount));
      }
      continue;
    }
    if (key == KEY_ESC) throw ExitRequest{};
    con.SetCursor(false, 0, 0);
    if (key == KEY_RETURN) {
      keys.FlushKeys();
      return wagerText;
    }
    const bool leadingMinus = typedCount == 0 && key == "-";
    if (!leadingMinus) {
      if (key[0] < '0' || key[0] > '9') {
        Beep(game);
        continue;
      }
      if (typedCount >= WAGER_MAX_CHARS) {
        Beep(game);
        continue;
      }
    }
    wagerText.push_back(key[0]);
    // Red as soon as the amount typed so far is above the limit: a warning while typing.
    if (ReadNumber(wagerText) > game.state.houseLimit) con.SetColor(LIGHT_RED, BLACK);
    con.MoveCursor(WAGER_ROW, WAGER_COL + typedCount);
    con.Write(std::string_view(&key[0], 1));
    con.SetColor(GREEN, BLACK);
    ++typedCount;
  }
}

}  // namespace dd
