#pragma once
// The coach's pane: what it shows, as plain figures, and its drawing on a surface of either
// shape (a column beside the table, a band below it).
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "base/ports.hpp"
#include "base/state.hpp"
#include "coach/odds.hpp"
#include "screen/surface.hpp"

namespace dd::coach {

// Every card unseen, none out: the deck before anything is dealt.
[[nodiscard]] DeckView FullDeck();

// The question the figures answer, if any has been asked yet.
enum class Asking : std::uint8_t { Nothing, NextRound, Insurance, Action };
// So that a failing test prints the question by name, not its byte.
inline void PrintTo(Asking asking, std::ostream* out) {
  constexpr const char* NAMES[] = {"Nothing", "NextRound", "Insurance", "Action"};
  *out << NAMES[static_cast<int>(asking)];
}

// A choice the player made and what it gave away; cost is empty while its figures are worked out.
struct Decision {
  std::string name;  // "HIT", "TAKE", ...
  bool best = false;
  std::optional<double> cost;  // pounds at the wager played, 0 for the best
};

struct PaneModel {
  DeckView deck = FullDeck();
  Asking asking = Asking::Nothing;
  bool working = false;  // the figures for the question are still being worked out
  bool failed = false;   // they could not be worked out
  std::optional<RoundValue> round;
  // The round's value may be off by more than 0.001 of the wager (splits priced hand by hand
  // late in a deck): shown with "\xF7" (CP437's ≈) before it.
  bool roundApproximate = false;
  std::optional<InsuranceValues> insurance;
  std::optional<ChoiceValues> choices;
  // At a pair: the split's exact value is still being worked out (it takes longest), the other
  // choices are shown meanwhile; no choice is marked best till it is known.
  bool splitWorking = false;
  std::optional<Decision> last;
  // The run so far.
  int rounds = 0;
  double net = 0;
  std::optional<double> expected;  // empty while a figure it needs is being worked out
  double givenAway = 0;
  bool givenAwayComplete = true;
};

// Draws the model on the pane, laid out for its shape (PANE_BESIDE_* or PANE_BELOW_*).
void DrawPane(const PaneModel& model, Surface& pane);

// The surface for a room: the pane's shape there, or an empty one.
[[nodiscard]] Surface PaneFor(PaneRoom room);

}  // namespace dd::coach
