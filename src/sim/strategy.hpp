#pragma once
// The simulated player's answers at the action prompt.
#include <optional>
#include <string_view>

#include "base/state.hpp"

namespace dd::sim {

// Coach: the exact best choice on the cards the simulated player has seen (the simulator asks
// the coach; Decide plays it as basic).
enum class Strategy : unsigned char { Basic, Stand, Dealer, Coach };

// The hand as the player sees it at the prompt.
struct HandView {
  int total = 0;     // aces counted 11 while soft; at most 21 at a prompt
  int softAces = 0;  // aces still counted 11
  int cards = 0;     // cards in this hand
  int dealerUp = 0;  // the dealer's up card as a value: 2 to 10, 11 for an ace
  bool canDouble = false;
  bool canSplit = false;  // a pair, in a round not yet split
  int pairValue = 0;      // the pair's card value when canSplit (2 to 11)
};

[[nodiscard]] PlayerAction Decide(Strategy strategy, const HandView& hand);

[[nodiscard]] std::optional<Strategy> StrategyFromName(std::string_view name);
[[nodiscard]] std::string_view StrategyName(Strategy strategy);

}  // namespace dd::sim
