#pragma once
// One step of the chain on prepared state: a test deals the hands it needs and sets what else
// the step reads, runs the step, and reads the step it named, the records and the screen.
#include <initializer_list>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "game/steps.hpp"
#include "support/fakes.hpp"

namespace dd::test {

class StepTable {
 public:
  // The table as the start-up leaves it, inside round 1 with a wager of 10 taken and a full deck.
  StepTable();

  // Deals these cards (card numbers) into an empty hand by the game's own dealing, each placed
  // and shown face up: they leave the deck, count into the hand's total with every ace soft, and
  // the hand's count of cards is theirs. A dealer's second card is its hole card, a main hand's
  // first two are the player's first and second.
  StepTable& Deal(int hand, const std::vector<int>& cards);
  // Cards the next draws pick.
  StepTable& Stack(std::vector<int> picks);
  // Runs one step; a step that waits for a key the script never sends throws ScriptExhausted.
  [[nodiscard]] Step Run(Step step) { return RunStep(step, game); }
  // The screen now, as UTF-8 text at row, col for n cells.
  [[nodiscard]] std::string Text(int row, int col, int n) const;

  VirtualClock clock;
  ScriptedTerminal terminal{clock};
  RecordingSpeaker speaker{clock};
  StackedDeck deck;
  Game game{Services{terminal, clock, speaker, deck}};
  GameState& state = game.state;
  RoundState& round = game.round;
};

}  // namespace dd::test
