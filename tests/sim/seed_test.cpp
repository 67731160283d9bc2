// --seed deals the same cards in the game as in the simulator: both deal from the one
// SeededRandom, and nothing in the game's start-up draws from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base/random.hpp"
#include "game/game.hpp"
#include "game/startup.hpp"
#include "game/steps.hpp"
#include "rules/actions.hpp"
#include "sim/headless.hpp"
#include "sim/simulate.hpp"
#include "support/scenario.hpp"

namespace dd {
namespace {

using Deal = std::vector<std::pair<int, int>>;  // (hand, card) in the order dealt

class DealRecorder final : public RoundObserver {
 public:
  void CardDealt(const Game& /*game*/, int hand, int card) override {
    deal.emplace_back(hand, card);
  }
  Deal deal;
};

// The game as a player runs it, with the full start-up (title, intro, balance file), answering
// as the simulator's player does: a wager of 10, no insurance, the dealer's own rule.
class InteractiveGame final : public sim::KeySource {
 public:
  explicit InteractiveGame(std::uint64_t seed) : random_(seed) {
    game_.balancePath = dir_.File("VELMOR.DAT");
    game_.observers.push_back(&recorder_);
  }

  Deal Play(std::uint64_t rounds) {
    StartUp(game_);
    std::uint64_t ended = 0;
    bool started = false;
    RunChain(game_, [&](Step step) {
      step_ = step;
      if (step == Step::StartRound) {
        if (started) ++ended;
        started = true;
        return ended < rounds;
      }
      return true;
    });
    return recorder_.deal;
  }

  void Answer(KeySink& sink) override {
    switch (step_) {
      case Step::PromptWager:
        for (const char c : std::string_view("10\r")) sink.Key(std::string_view(&c, 1));
        return;
      case Step::OfferInsurance:
        sink.Key("n");
        return;
      default: {
        const GameState& s = game_.state;
        sim::HandView view;
        view.total = s.handTotal[s.currentHand];
        view.softAces = s.softAces[s.currentHand];
        const char key = KeyOfAction(sim::Decide(sim::Strategy::Dealer, view)).key;
        sink.Key(std::string_view(&key, 1));
        return;
      }
    }
  }

 private:
  test::TempDir dir_;
  sim::VirtualClock clock_;
  sim::NullSpeaker speaker_;
  SeededRandom random_;
  sim::HeadlessTerminal terminal_{clock_, *this};
  Game game_{Services{terminal_, clock_, speaker_, random_}};
  DealRecorder recorder_;
  Step step_ = Step::StartRound;
};

Deal Simulated(std::uint64_t seed, std::uint64_t rounds) {
  sim::Config config;
  config.strategy = sim::Strategy::Dealer;
  config.wager = 10;
  DealRecorder recorder;
  (void)sim::PlayRounds(config, seed, rounds, &recorder);
  return recorder.deal;
}

TEST(Seed, TheSameSeedDealsTheSameCardsInTheGameAndInTheSimulator) {
  constexpr std::uint64_t ROUNDS = 3000;  // several reshuffles of the one deck
  for (const std::uint64_t seed : {1ULL, 3ULL, 0x9E3779B97F4A7C15ULL}) {
    SCOPED_TRACE(seed);
    const Deal played = InteractiveGame(seed).Play(ROUNDS);
    const Deal simulated = Simulated(seed, ROUNDS);
    ASSERT_GT(played.size(), 4 * ROUNDS);
    EXPECT_EQ(played, simulated);
  }
  // And the comparison can fail: another seed deals other cards.
  EXPECT_NE(InteractiveGame(1).Play(50), Simulated(2, 50));
}

}  // namespace
}  // namespace dd
