#pragma once
// The table as a test reads it: cards counted by the rules, independently of the game's own
// records; the card a face on the screen shows; the question each step asks; step names.
#include <ostream>
#include <vector>

#include "deck/deck.hpp"
#include "game/steps.hpp"
#include "rules/cards.hpp"
#include "rules/hand.hpp"
#include "rules/rules.hpp"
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

// The rank of a card number, 1 (ace) to 13 (king), in the deck's order (see cards.hpp).
[[nodiscard]] constexpr int RankOf(int card) {
  return (card - 1) % 13 + 1;
}

// A hand's cards counted as they come: every ace at 11 in raw, and the best total from it.
struct CardCount {
  int raw = 0, aces = 0;
  constexpr void Add(int card) {
    HandValue hand{raw, aces, 0};
    AddCard(hand, RankOf(card));
    raw = hand.total;
    aces = hand.softAces;
  }
  // Aces count 1 only as far as needed to stay at BLACKJACK or under.
  [[nodiscard]] constexpr int Best() const { return Softened().total; }
  // The aces still counted 11 in the best total.
  [[nodiscard]] constexpr int SoftLeft() const { return Softened().softAces; }

 private:
  [[nodiscard]] constexpr HandValue Softened() const {
    HandValue hand{raw, aces, 0};
    SoftenWhileBust(hand);
    return hand;
  }
};

// The card whose face stands at the anchor, read from the screen as a player reads it: the suit
// from a pip, the rank from the top right corner. 0 when no face is there.
[[nodiscard]] int CardShownAt(const Console& c, int row, int col);

}  // namespace dd::test

namespace dd {
// So that a failing test prints the step by name, not its byte.
inline void PrintTo(Step step, std::ostream* out) {
  *out << test::StepName(step);
}
}  // namespace dd
