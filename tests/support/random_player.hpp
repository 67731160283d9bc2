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
#include "game/steps.hpp"
#include "support/fakes.hpp"

namespace dd::test {

enum class Asking { Nothing, Wager, Insurance, Action };

// The question the game asks during a step, if any.
[[nodiscard]] constexpr Asking AskedAt(Step step) {
  return step == Step::PromptWager      ? Asking::Wager
         : step == Step::OfferInsurance ? Asking::Insurance
         : step == Step::PromptAction   ? Asking::Action
                                        : Asking::Nothing;
}

// Answers every wait for a key with a random key that a player might press at that question;
// never ESC. Waits with a deadline pass at once on the virtual clock.
class RandomPlayer final : public Terminal {
 public:
  RandomPlayer(VirtualClock& clock, std::uint64_t seed) : clock_(clock), rng_(seed) {}
  // The table the player looks at: a pair is split more often, a low hand hit more often.
  const GameState* table = nullptr;

  void Present(const Console&) override {}
  void WaitForInput(double deadline, KeySink& sink) override;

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

  VirtualClock& clock_;
  std::mt19937_64 rng_;
  std::deque<std::string> wager_;
};

class SilentSpeaker final : public Speaker {
 public:
  void Tone(double, double) override {}
  void Bell() override {}
};

}  // namespace dd::test
