#pragma once
// The prompts the coach's benchmarks ask at: decks drawn down by 0 to 44 cards, 30 deals each.
#include <random>
#include <vector>

#include "coach/odds.hpp"

namespace dd::bench {

struct Prompt {
  coach::DeckView deck;
  coach::Situation at;
};

inline constexpr unsigned COACH_PROMPTS_SEED = 20261225;
// 210 prompts: 30 deals at each of 0, 8, 16, 24, 32, 40 and 44 cards seen, from rng.
[[nodiscard]] std::vector<Prompt> CoachPrompts(std::mt19937& rng);

}  // namespace dd::bench
