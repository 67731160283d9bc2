#include "game/wager.hpp"

#include <cstdint>
#include <string_view>

#include "base/errors.hpp"
#include "game/cues.hpp"
#include "game/game.hpp"
#include "screen/layout.hpp"
#include "store/numbers.hpp"

namespace dd {
namespace {

// The amount typed so far, read as ReadNumber reads it. The text is almost always an optional
// "-" and a few digits, whose value is an integer well inside a double's 53 bits: that case is
// summed directly, and anything else goes to the full reader.
double TypedAmount(std::string_view text) {
  constexpr std::size_t EXACT_DIGITS = 15;  // 10^15 - 1 < 2^53: every such integer is exact
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  if (digits.size() > EXACT_DIGITS) return ReadNumber(text);
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return ReadNumber(text);
    value = value * 10 + (c - '0');
  }
  if (value == 0) return 0.0;  // no digit, or only zeros: never a negative zero
  return static_cast<double>(negative ? -value : value);
}

}  // namespace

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
        game.Tell([&](RoundObserver& o) { o.WagerTyped(game, wagerText, true); });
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
    if (TypedAmount(wagerText) > game.state.houseLimit) con.SetColor(LIGHT_RED, BLACK);
    con.MoveCursor(WAGER_ROW, WAGER_COL + typedCount);
    con.Write(std::string_view(&key[0], 1));
    con.SetColor(GREEN, BLACK);
    ++typedCount;
    game.Tell([&](RoundObserver& o) { o.WagerTyped(game, wagerText, false); });
  }
}

}  // namespace dd
