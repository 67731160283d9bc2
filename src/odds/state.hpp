#pragma once
// Where the round is at the action prompt, as the player's tree keys it.
#include <cstdint>

#include "odds/classes.hpp"
#include "odds/hand.hpp"

namespace dd::odds::detail {

enum Phase : std::uint8_t { NO_SPLIT = 0, SPLIT_MAIN = 1, SPLIT_SECOND = 2 };

// X: the unseen cards by class, the hole card among them; tilt: the hole card's posterior is
// tilt[r] * X[r] (normalised).
struct State {
  int side = 0;  // 0: no reshuffle yet this round; 1: reshuffled (no earlier card out)
  Comp x{};
  int tilt = 0;
  int up = 0;
  Phase phase = NO_SPLIT;
  Hand hand;
  bool canSplit = false;
  int splitCard = 0;  // SPLIT_MAIN: the split hand's first card
  Ended main;         // SPLIT_SECOND: how the main hand ended
};

// One opening deal's worth: the round's value from there, and whether it is a natural.
struct DealValue {
  double value = 0;
  double dealerNatural = 0;
  bool playerNatural = false;
};

}  // namespace dd::odds::detail
