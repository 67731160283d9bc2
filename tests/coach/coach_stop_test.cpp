// The coach's end with a figure still being worked out: its values are told to stop, and the
// worker is joined before the coach is gone, so no thread outlives it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "coach/coach.hpp"
#include "game/game.hpp"
#include "sim/headless.hpp"
#include "support/fakes.hpp"

namespace dd {
namespace {

using coach::Coach;
using test::ScriptedTerminal;
using test::StackedDeck;
using test::VirtualClock;

// Figures that are never ready: a call waits until it is told to stop, then leaves as the
// engine's does.
class UntilStopped final : public coach::ValueSource {
 public:
  coach::RoundValue NextRound(const coach::DeckView& /*deck*/) override {
    Wait();
    return {};
  }
  coach::InsuranceValues Insurance(const coach::DeckView& /*deck*/, int /*up*/,
                                   const std::vector<int>& /*hand*/) override {
    Wait();
    return {};
  }
  coach::ChoiceValues Choices(const coach::DeckView& /*deck*/,
                              const coach::Situation& /*at*/) override {
    Wait();
    return {};
  }
  bool Stop() override {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
    return true;
  }
  void Resume() override {
    const std::lock_guard lock(mutex_);
    stopped_ = false;
    ++resumed_;
  }
  void WaitForACaller() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return callers_ > 0; });
  }
  [[nodiscard]] int Left() {
    const std::lock_guard lock(mutex_);
    return left_;
  }
  [[nodiscard]] int Resumed() {
    const std::lock_guard lock(mutex_);
    return resumed_;
  }

 private:
  void Wait() {
    std::unique_lock lock(mutex_);
    ++callers_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return stopped_; });
    ++left_;
    throw std::runtime_error("stopped");
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
  int callers_ = 0, left_ = 0, resumed_ = 0;
};

TEST(CoachEnd, StopsTheFigureBeingWorkedOutAndJoinsItsWorker) {
  UntilStopped values;
  std::atomic<int> wakes{0};
  VirtualClock clock;
  ScriptedTerminal terminal{clock};
  sim::NullSpeaker speaker;
  StackedDeck deck;
  Game game{Services{terminal, clock, speaker, deck}};
  {
    Coach coach(values, [&wakes] { ++wakes; });
    coach.Asked(game, Prompt::Wager);
    values.WaitForACaller();
    ASSERT_TRUE(coach.Model().working);
  }  // a worker let go would still be waiting in the call here
  EXPECT_EQ(values.Left(), 1);
  EXPECT_EQ(values.Resumed(), 1);  // ready for another coach
  EXPECT_EQ(wakes, 0);             // a stopped figure is no figure
}

// The first figures asked for at an action prompt wait until they are stopped; every later call
// gives its figures at once.
class SlowFirstChoices final : public coach::ValueSource {
 public:
  coach::RoundValue NextRound(const coach::DeckView& /*deck*/) override { return {}; }
  coach::InsuranceValues Insurance(const coach::DeckView& /*deck*/, int /*up*/,
                                   const std::vector<int>& /*hand*/) override {
    return {};
  }
  coach::ChoiceValues Choices(const coach::DeckView& /*deck*/,
                              const coach::Situation& /*at*/) override {
    std::unique_lock lock(mutex_);
    if (++calls_ == 1) {
      changed_.notify_all();
      changed_.wait(lock, [this] { return stopped_; });
      throw std::runtime_error("stopped");
    }
    coach::ChoiceValues v;
    v[PlayerAction::Stand] = -0.5;
    v[PlayerAction::Hit] = -0.25;
    return v;
  }
  bool Stop() override {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
    return true;
  }
  void Resume() override {
    const std::lock_guard lock(mutex_);
    stopped_ = false;
  }
  void WaitForTheFirstCall() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return calls_ > 0; });
  }
  [[nodiscard]] int Calls() {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
  int calls_ = 0;
};

TEST(CoachChoice, AnsweredWhileWorkedOutItsFiguresStopAndComeLaterForTheTally) {
  SlowFirstChoices values;
  VirtualClock clock;
  ScriptedTerminal terminal{clock};
  sim::NullSpeaker speaker;
  StackedDeck deck;
  Game game{Services{terminal, clock, speaker, deck}};
  game.state.wager = 10;
  Coach coach(values, [] {});
  coach.Asked(game, Prompt::Action);
  values.WaitForTheFirstCall();
  // Stand, while the figures (a split late in a deck, say) are still being worked out.
  coach.ActionTaken(game, MAIN_HAND, PlayerAction::Stand);
  coach.WaitUntilIdle();
  EXPECT_EQ(values.Calls(), 2);  // stopped, then worked out again
  const coach::PaneModel m = coach.Model();
  ASSERT_TRUE(m.last.has_value());
  ASSERT_TRUE(m.last->cost.has_value());
  EXPECT_DOUBLE_EQ(*m.last->cost, 2.5);  // 0.25 of the wager of 10 given away by standing
  EXPECT_TRUE(m.givenAwayComplete);
  EXPECT_DOUBLE_EQ(m.givenAway, 2.5);
}

}  // namespace
}  // namespace dd
