#pragma once
// The table as a test reads it: card values and best totals worked out independently of the
// game, the card a face on the screen shows, and step names for messages.
#include <vector>

#include "game/steps.hpp"
#include "screen/console.hpp"

namespace dd::test {

[[nodiscard]] const char* StepName(Step step);

enum class Asking { Nothing, Wager, Insurance, Action };

// The question the game asks during a step, if any.
[[nodiscard]] constexpr Asking AskedAt(Step step) {
  return step == Step::PromptWager      ? Asking::Wager
         : step == Step::OfferInsurance ? Asking::Insurance
         : step == Step::PromptAction   ? Asking::Action
                                        : Asking::Nothing;
}

// Card numbers 1-52: an ace counts 11 here (1 once softened), court cards 10.
[[nodiscard]] constexpr int Value(int card) {
  const int rank = (card - 1) % 13 + 1;
  return rank == 1 ? 11 : (rank < 10 ? rank : 10);
}
[[nodiscard]] constexpr bool IsAce(int card) {
  return (card - 1) % 13 == 0;
}

// The best total of a hand: aces count 1 only as far as needed to stay at 21 or under.
[[nodiscard]] int Best(const std::vector<int>& cards);

// The card whose face stands at the anchor, read from the screen as a player reads it: the suit
// from a pip, the rank from the top right corner. 0 when no face is there.
[[nodiscard]] int CardShownAt(const Console& c, int row, int col);

}  // namespace dd::test
