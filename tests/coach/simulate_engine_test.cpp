// The coach's value of a fresh deck's round under the simulator's basic strategy against what
// the simulator measures playing it (--simulate --fresh-deck --strategy basic): the game's own
// rounds, so a rule priced differently from the way the game plays it shows here.
//
// A short run by default, compared to 4 standard errors; DEALERDUEL_LONG_SIMULATION=<rounds>
// plays that many rounds (e.g. 100000000) on every core and compares to the 95 % interval the
// report gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "coach/odds.hpp"
#include "sim/report.hpp"
#include "sim/simulate.hpp"
#include "sim/strategy.hpp"

namespace dd {
namespace {

PlayerAction Basic(const coach::PolicyView& v) {
  return sim::Decide(sim::Strategy::Basic, v);
}

TEST(CoachAgainstSimulator, AFreshDeckUnderTheBasicStrategy) {
  // The simulator declines insurance, as does this price.
  const double coachValue = 100.0 * coach::ValueOfNextRoundWith(coach::FreshDeck(), Basic, false);

  sim::Config config;
  config.strategy = sim::Strategy::Basic;
  config.freshDeck = true;
  config.seed = 13;
  config.rounds = 400000;
  config.threads = 2;
  bool longRun = false;
  if (const char* rounds = std::getenv("DEALERDUEL_LONG_SIMULATION")) {
    config.rounds = std::stoull(rounds);
    config.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    longRun = true;
  }
  const sim::Report report = sim::Simulate(config);
  const sim::ResultStats stats = sim::Stats(report.counts);
  std::printf("coach %+.4f %%, simulator %+.4f %% (95 %%: %+.4f to %+.4f) over %llu rounds\n",
              coachValue, stats.mean, stats.low, stats.high,
              static_cast<unsigned long long>(report.counts.rounds));
  if (longRun) {
    EXPECT_GE(coachValue, stats.low);
    EXPECT_LE(coachValue, stats.high);
  } else {
    // The 95 % interval's half is 1.96 standard errors.
    const double standardError = (stats.high - stats.low) / 2 / 1.96;
    EXPECT_NEAR(coachValue, stats.mean, 4 * standardError);
  }
}

}  // namespace
}  // namespace dd
