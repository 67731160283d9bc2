#pragma once
// The game without a terminal: the simulator's clock that jumps to every deadline, its quiet
// speaker and the one headless terminal, a player who always bets 10 and stands, and the random
// source the game deals from.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/random.hpp"
#include "game/game.hpp"
#include "game/steps.hpp"
#include "screen/console.hpp"
#include "sim/headless.hpp"
#include "support/scratch.hpp"
#include "support/table.hpp"

namespace dd::bench {

// One simple player: 10 and RETURN at the wager prompt, no insurance, and a stand at every
// action prompt. Whoever runs the steps says which question is being asked.
class AutoPlayer final : public sim::KeySource {
 public:
  void Answer(KeySink& sink) override;
  test::Asking asking = test::Asking::Nothing;

 private:
  std::size_t nextWagerKey_ = 0;
};

// A game on these fakes with its balance file in a temporary directory of its own, started up
// to the first round.
class HeadlessTable {
 public:
  explicit HeadlessTable(std::uint64_t seed);
  HeadlessTable(const HeadlessTable&) = delete;
  HeadlessTable& operator=(const HeadlessTable&) = delete;

  // One whole round, from StartRound up to the next.
  void PlayRound();

  test::TempDir dir{"dealerduel-bench"};
  sim::VirtualClock clock;
  AutoPlayer player;
  sim::HeadlessTerminal terminal{clock, player};
  sim::NullSpeaker speaker;
  SeededRandom random;
  Game game{Services{terminal, clock, speaker, random}};
  std::uint64_t rounds = 0;

 private:
  int startsSeen_ = 0;
  std::function<bool(Step)> untilNextRound_;
};

// The first screen the real start-up presents.
[[nodiscard]] Console FirstFrame();
// The screen the start-up leaves, then every screen one round of the simple play presents.
[[nodiscard]] std::vector<Console> ScreensOfOneRound();

}  // namespace dd::bench
