// The exact split on several threads: the pairs among the coach's 210 prompts (bench_coach),
// each split worked out on 1, 2, 4 and 8 threads (the caller's engine and 0, 1, 3 and 7
// helpers), and the slowest query known (--odds --deck A:3,2:2,3-9:2,T-K:1 --up A --hand 2,2)
// on 1 and 8. Each crew is warmed by one split first: its engines' dealer's lists made.
//   bench_split    prints "key value" lines for bench/run.sh
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "coach/crew.hpp"
#include "coach/odds.hpp"
#include "prompts.hpp"
#include "rules/actions.hpp"
#include "rules/rules.hpp"
#include "support.hpp"

namespace dd::bench {
namespace {

// The split's value and the seconds it took on `threads` threads.
struct Timed {
  double split = 0;
  double seconds = 0;
};

class Crew {
 public:
  explicit Crew(int threads) : crew_(threads - 1), spread_(crew_.For(engine_)) {}
  Timed Split(const Prompt& p) {
    coach::Tuning exact;
    exact.exactSplit = true;
    exact.spread = &spread_;
    const double t0 = Now();
    const std::optional<coach::ChoiceValues> v = engine_.ValuesAtPrompt(p.deck, p.at, exact);
    return {v && (*v)[PlayerAction::Split] ? *(*v)[PlayerAction::Split] : NAN, Now() - t0};
  }

 private:
  coach::Engine engine_;
  coach::EngineCrew crew_;
  odds::Spread spread_;
};

Prompt SlowestKnown() {
  // 23 cards unseen: 3 aces, 2 of 2 to 9, one of each ten rank; the up card an ace, the hand
  // two twos.
  Prompt p;
  const int unseen[coach::RANKS + 1] = {0, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1};
  for (int r = 1; r <= coach::RANKS; ++r) {
    const auto i = static_cast<std::size_t>(r);
    p.deck.unseen[i] = static_cast<std::uint8_t>(unseen[r]);
    const int onTable = (r == 1) + 2 * (r == 2);
    p.deck.earlierSeen[i] = static_cast<std::uint8_t>(4 - unseen[r] - onTable);
  }
  p.deck.faceDownOut = 1;
  p.deck.faceDownThisRound = 1;
  p.at.dealerUp = 1;
  p.at.dealerNaturalRuledOut = true;
  p.at.main = {2, 2};
  return p;
}

double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024;
}

}  // namespace
}  // namespace dd::bench

int main() {
  using namespace dd;
  using namespace dd::bench;
  std::mt19937 rng(COACH_PROMPTS_SEED);
  std::vector<Prompt> pairs;
  for (const Prompt& p : CoachPrompts(rng)) {
    if (CanSplit(0, 2, p.at.main[0], p.at.main[1])) pairs.push_back(p);
  }
  Report(stdout, "split.pairs", static_cast<double>(pairs.size()));
  std::vector<double> one;  // the values on one thread
  double oneTotal = 0, gap = 0;
  for (const int threads : {1, 2, 4, 8}) {
    Crew crew(threads);
    (void)crew.Split(pairs.front());
    std::vector<double> ms;
    double total = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const Timed t = crew.Split(pairs[i]);
      ms.push_back(t.seconds * 1e3);
      total += t.seconds;
      if (threads == 1) {
        one.push_back(t.split);
      } else {
        gap = std::max(gap, std::abs(t.split - one[i]));
      }
    }
    if (threads == 1) oneTotal = total;
    const std::string key = "split.threads" + std::to_string(threads);
    Report(stdout, key + "_ms", SpreadOf(ms), 1);
    Report(stdout, key + "_total_s", total);
    Report(stdout, key + "_speedup", oneTotal / total);
    Report(stdout, key + "_peak_rss_MB", PeakRssMb());
  }
  Report(stdout, "split.gap", gap);
  const Prompt slow = SlowestKnown();
  double slowOne = NAN;
  for (const int threads : {1, 8}) {
    Crew crew(threads);
    (void)crew.Split(pairs.front());
    const Timed t = crew.Split(slow);
    if (threads == 1) slowOne = t.split;
    Report(stdout, "split.slowest_threads" + std::to_string(threads) + "_s", t.seconds);
    if (threads == 8) Report(stdout, "split.slowest_gap", std::abs(t.split - slowOne));
  }
  Report(stdout, "split.peak_rss_MB", PeakRssMb());
  return 0;
}
