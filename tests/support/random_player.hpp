#pragma once
// A player that answers every question with a random key, for the long seeded runs: it types
// wagers (valid and not), insurance answers and actions, with a few wrong keys among them.
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>

#include "base/ports.hpp"
#include "base/state.hpp"
#include "sim/headless.hpp"
#include "support/table.hpp"

namespace dd::test {

// Answers every wait for a key with a random key that a player might press at that question;
// never ESC. It plays on a sim::HeadlessTerminal, where waits with a deadline pass at once.
class RandomPlayer final : public sim::KeySource {
 public:
  explicit RandomPlayer(std::uint64_t seed) : rng_(seed) {}
  // The table the player looks at: a pair is split more often, a low hand hit more often.
  const GameState* table = nullptr;

  void Answer(KeySink& sink) override;

  // Set by whoever runs the steps: the question being asked.
  Asking asking = Asking::Nothing;
  std::string lastKey;
  // A key was asked for while no question was being asked.
  bool waitedOutOfTurn = false;

 private:
  int Roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::string Pick(std::initializer_list<std::string_view> keys) {
    return std::string(*(keys.begin() + Roll(static_cast<int>(keys.size()))));
  }
  std::string Next();
  std::string NextWagerKey();

  std::mt19937_64 rng_;
  std::deque<std::string> wager_;
};

}  // namespace dd::test
