/*
 * Plays whole games on scripted keys and stacked cards and copies each console as it is presented,
 * so a test can search screens that have since been overwritten. A balance must be saved before
 * the rounds are played, because the start-up runs first. The step hook ends a run by returning
 * false; an exit or an exhausted script ends it by an exception.
 */
#include "support/scenario.hpp"

#include <sstream>

#include "base/errors.hpp"
#include "game/exit.hpp"
#include "game/startup.hpp"
#include "input/keydecoder.hpp"
#include "support/screen.hpp"

namespace dd::test {

std::vector<std::string> DecodedKeys(std::string_view bytes) {
  struct Keys final : KeySink {
    std::vector<std::string> texts;
    void Key(std::string_view text) override { texts.emplace_back(text); }
    void HotkeyPressed(Hotkey /*key*/) override {}
  } keys;
  KeyDecoder decoder;
  decoder.Feed(bytes, keys);
  // Bytes that could still begin a longer sequence, such as a lone ESC, stay pending until the
  // timeout turns them into keys.
  if (decoder.Pending()) decoder.Timeout(keys);
  return keys.texts;
}

Scenario::Scenario() {
  game.balancePath = dir.File("VELMOR.DAT");
  terminal.onPresent = [this](const Console& c) { screens.push_back(c); };
}

Scenario& Scenario::Balance(double b) {
  std::ostringstream line;
  // 17 significant digits are enough for a double to be read back unchanged.
  line.precision(17);
  line << b;
  WriteFile(game.balancePath,
            "Edit the value of Balance# at the cost of your relationship with "
            "your PC!!!.\r\nBalance# = " +
                line.str() + " \r\n\r\n");
  return *this;
}

Ended Scenario::PlayRounds(int n) {
  int roundsEnded = -1;  // the first StartRound begins the first round, it ends none
  try {
    StartUp(game);
    // With n = 2 the counter reads 0, 1, 2 at successive StartRound steps, so the third stops the
    // chain before a new round begins. With n = -1 it never matches, since the increment comes
    // before the comparison.
    RunChain(game, [&](Step step) { return !(step == Step::StartRound && ++roundsEnded == n); });
    return Ended::RoundsDone;
  } catch (const ExitRequest&) {
    ExitGame(game);
    exited = true;
    return Ended::Exited;
  } catch (const ScriptExhausted&) {
    return Ended::ScriptDone;
  }
}

bool Scenario::Saw(int row, int col, std::string_view text) const {
  // Count code points of the UTF-8 text to know how many cells to read.
  int cells = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped: "£5" is three bytes but two cells.
  for (unsigned char c : text) cells += (c & 0xC0) != 0x80;
  for (const Console& c : screens) {
    if (Utf8(c.Text(row, col, cells)) == text) return true;
  }
  return false;
}

std::string Scenario::Now(int row, int col, int n) const {
  return Utf8(game.console.Text(row, col, n));
}

}  // namespace dd::test
