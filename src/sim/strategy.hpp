#pragma once
// The simulated player's answers at the action prompt.
#include <optional>
#include <ostream>
#include <string_view>

#include "base/state.hpp"
#include "coach/odds.hpp"

namespace dd::sim {

// Coach: the exact best choice on the cards the simulated player has seen (the simulator asks
// the coach; Decide plays it as basic).
enum class Strategy : unsigned char { Basic, Stand, Dealer, Coach };

// The hand as the player sees it at the prompt: the coach's view of it, so that a strategy here
// is a policy the coach can price as it stands.
using HandView = coach::PolicyView;

[[nodiscard]] PlayerAction Decide(Strategy strategy, const HandView& hand);

[[nodiscard]] std::optional<Strategy> StrategyFromName(std::string_view name);
[[nodiscard]] std::string_view StrategyName(Strategy strategy);
// So that a failing test prints the strategy by its name, not its byte.
inline void PrintTo(Strategy strategy, std::ostream* out) {
  *out << StrategyName(strategy);
}

}  // namespace dd::sim
