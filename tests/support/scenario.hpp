#pragma once
// A whole game on the fakes: virtual clock, scripted keys, recorded cues, stacked cards, and a
// balance file in a temporary directory of its own.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.hpp"
#include "game/steps.hpp"
#include "support/fakes.hpp"
#include "support/scratch.hpp"

namespace dd::test {

enum class Ended { Exited, ScriptDone, RoundsDone };
// So that a failing test prints how the run ended by name, not its bytes.
inline void PrintTo(Ended ended, std::ostream* out) {
  constexpr const char* NAMES[] = {"Exited", "ScriptDone", "RoundsDone"};
  *out << NAMES[static_cast<int>(ended)];
}

// The keys the terminal's decoder makes of bytes a terminal sends, as one arrival followed by
// the lone-ESC delay.
std::vector<std::string> DecodedKeys(std::string_view bytes);

class Scenario {
 public:
  Scenario();

  // Cards the draw will pick, in order (card numbers 1-52; 0 is a pick thrown back).
  Scenario& Dealing(std::vector<int> cards) {
    deck.Stack(std::move(cards));
    return *this;
  }
  // Keys typed one by one, each when the game next waits for a key.
  Scenario& Keys(std::initializer_list<std::string_view> keys) {
    for (auto k : keys) terminal.Type(k);
    return *this;
  }
  Scenario& Balance(double b);  // a saved balance for the start to load

  // The real start-up, then rounds until n rounds have ended, the script runs out, or the
  // exit sequence has run.
  Ended PlayRounds(int n);
  // The same without a round limit.
  Ended Run() { return PlayRounds(-1); }

  // Some presented screen showed this (UTF-8) text at row, col.
  [[nodiscard]] bool Saw(int row, int col, std::string_view text) const;
  // The screen as it is now (presented or not), as UTF-8 text at row, col for n code points.
  [[nodiscard]] std::string Now(int row, int col, int n) const;
  [[nodiscard]] std::string SavedFile() const { return ReadFile(game.balancePath); }

  TempDir dir;
  VirtualClock clock;
  ScriptedTerminal terminal{clock};
  RecordingSpeaker speaker{clock};
  StackedDeck deck;
  Game game{Services{terminal, clock, speaker, deck}};
  std::vector<Console> screens;
  bool exited = false;
};

}  // namespace dd::test
