#pragma once
// The game without a terminal: a clock that jumps to every deadline, a player who always bets
// 10 and stands, a quiet speaker and a seeded random source.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "base/ports.hpp"
#include "game/steps.hpp"
#include "screen/console.hpp"
#include "base/random.hpp"
#include "sim/headless.hpp"

namespace dd::bench {

// The simulator's fakes: a clock that jumps to every deadline, a quiet speaker, and the random
// source the game deals from.
using JumpClock = sim::VirtualClock;
using QuietSpeaker = sim::NullSpeaker;

// Answers every wait with no deadline as one simple player: "10" and RETURN while the wager
// prompt's cursor shows, RETURN otherwise (stand; no insurance). A wait with a deadline moves
// the clock to it at once.
class AutoPlayer final : public Terminal {
 public:
  explicit AutoPlayer(JumpClock& clock) : clock_(clock) {}
  void Present(const Console& console) override;
  void WaitForInput(double deadline, KeySink& sink) override;

  // Called with every presented screen when set.
  std::function<void(const Console&)> onPresent;

 private:
  JumpClock& clock_;
  const Console* shown_ = nullptr;
  std::size_t nextWagerKey_ = 0;
};

// A game on these fakes with its balance file in a temporary directory of its own, started up
// to the first round.
class HeadlessTable {
 public:
  explicit HeadlessTable(std::uint64_t seed);
  ~HeadlessTable();
  HeadlessTable(const HeadlessTable&) = delete;
  HeadlessTable& operator=(const HeadlessTable&) = delete;

  // One whole round, from StartRound up to the next.
  void PlayRound();

  JumpClock clock;
  AutoPlayer terminal{clock};
  QuietSpeaker speaker;
  SeededRandom random;
  Game game{Services{terminal, clock, speaker, random}};
  std::uint64_t rounds = 0;

 private:
  std::string dir_;
  int startsSeen_ = 0;
  std::function<bool(Step)> untilNextRound_;
};

// The first screen the real start-up presents.
[[nodiscard]] Console FirstFrame();
// The screen the start-up leaves, then every screen one round of the simple play presents.
[[nodiscard]] std::vector<Console> ScreensOfOneRound();

}  // namespace dd::bench
