#pragma once
// The coach's pane: what it shows, as plain figures, and its drawing on a surface of either
// shape (a column beside the table, a band below it).
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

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

// A hand of the round on the table, or of the round that ended last, as the pane tells it.
struct HandShown {
  int total = 0;      // aces soft where they can be
  bool soft = false;  // an ace still counted 11
  bool natural = false;
  double stake = 0;                   // pounds on the hand: the wager, twice it after a double
  std::optional<std::string> result;  // "WON", "LOST", "PUSH", "BLACKJACK", "FIVE CARDS"
  double amount = 0;                  // what the result moved, signed
};

struct PaneModel {
  DeckView deck = FullDeck();
  // The rank every face-down card must be (ten for every ten-card), where the cards seen leave
  // it no other; 0 where it is not known.
  int faceDownRank = 0;
  // The main hand, then the split hand once the pair is split.
  std::vector<HandShown> hands;
  std::optional<double> insuranceResult;  // what the side bet moved, once settled
  bool reshuffled = false;                // during the round shown
  bool onSplitHand = false;               // the question is asked for the split hand
  bool hidden = false;                    // the player hid the pane: only how to show it again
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

// The key that hides and shows the pane, as the terminal sends it (F2), and its name. Caught
// before the game sees it while a pane has room, as F10 is; the game has no use for it.
inline constexpr std::string_view HIDE_KEY{"\0<", 2};
inline constexpr std::string_view HIDE_KEY_NAME = "F2";

// Pounds with pence and the thousands grouped as the table writes them, the sign first where
// asked: "+\x9C73,077.50", "\x9C0.50". Where that is wider than width, the same amount shorter
// and still true to the figures it shows: "\x9C73.1k", "-\x9C1.2m"; never cut. whole leaves out
// pence that are none, as the table writes a wager: "\x9C20".
[[nodiscard]] std::string Money(double pounds, bool sign, int width = 1000, bool whole = false);

// Where the terminal of rows x cols would show the pane (the table needs 80 x 25 first).
[[nodiscard]] PaneRoom RoomFor(int rows, int cols);
// What a player who asked for the coach is told where a terminal of rows x cols has no room
// for the pane; empty where it has.
[[nodiscard]] std::string NoRoomNotice(int rows, int cols);

// The run in one line for after the farewell: rounds, net, what the choices were worth, what
// they gave away and the luck (net less expected). In code page 437, the pound sign 0x9C.
[[nodiscard]] std::string RunSummary(const PaneModel& model);

// Draws the model on the pane, laid out for its shape (PANE_BESIDE_* or PANE_BELOW_*).
void DrawPane(const PaneModel& model, Surface& pane);

// The surface for a room: the pane's shape there, or an empty one.
[[nodiscard]] Surface PaneFor(PaneRoom room);

}  // namespace dd::coach
