// The coach's speed and tables: every choice's value at the action prompts of many deck states
// (from a fresh deck to a few cards left), beside the same recursion without its tables, and
// the next round's value from a fresh deck and from drawn-down ones (four, then a spread of a
// hundred, with the tables after a reshuffle warm and cold).
//   bench_coach    prints "key value" lines for bench/run.sh
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "coach/odds.hpp"
#include "prompts.hpp"
#include "rules/cards.hpp"
#include "rules/rules.hpp"
#include "support.hpp"

namespace dd::bench {
namespace {

using coach::DeckView;
using coach::Situation;

double PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss);
}

}  // namespace
}  // namespace dd::bench

int main() {
  using namespace dd;
  using namespace dd::bench;
  std::mt19937 rng(COACH_PROMPTS_SEED);
  const std::vector<Prompt> prompts = CoachPrompts(rng);
  // Every choice's value at each prompt, as the coach asks: the split priced exactly. At a pair
  // the coach first asks for every choice but the split (shown at once), and the split priced
  // hand by hand is timed beside it, with how far it falls from the exact split.
  std::vector<double> fast, pairs, quick, handByHand, naive, naiveFast, splitMain;
  double splitGap = 0, naiveGap = 0;
  std::size_t tableBytes = 0;
  coach::Tuning off;
  off.memoise = false;
  coach::Tuning leaveOut;
  leaveOut.leaveOutSplit = true;
  std::vector<Prompt> afterSplits;
  for (const Prompt& p : prompts) {
    const double t0 = Now();
    const coach::ChoiceValues v = coach::ValuesAtPrompt(p.deck, p.at);
    const double t = Now() - t0;
    tableBytes = std::max(tableBytes, coach::LastTableSize().bytes);
    (v[PlayerAction::Split] ? pairs : fast).push_back(t);
    if (v[PlayerAction::Split]) {
      const double q0 = Now();
      (void)coach::ValuesAtPrompt(p.deck, p.at, leaveOut);
      quick.push_back(Now() - q0);
      const double h0 = Now();
      const coach::ChoiceValues h = coach::ValuesAtPrompt(p.deck, p.at, coach::Tuning{});
      handByHand.push_back(Now() - h0);
      splitGap = std::max(splitGap, std::abs(*v[PlayerAction::Split] - *h[PlayerAction::Split]));
      // The main hand's prompt after the split, on its next card: the first rank left.
      Prompt after = p;
      for (int r = 1; r <= coach::RANKS; ++r) {
        if (after.deck.unseen[static_cast<std::size_t>(r)] > 1) {
          --after.deck.unseen[static_cast<std::size_t>(r)];
          after.at.split = {p.at.main[1]};
          after.at.main = {p.at.main[0], r};
          after.at.splitDone = true;
          afterSplits.push_back(after);
          break;
        }
      }
    }
    // The naive recursion on the hands that are no pair (a split without tables takes minutes).
    if (!v[PlayerAction::Split] && naive.size() < 40) {
      const double n0 = Now();
      const coach::ChoiceValues w = coach::ValuesAtPrompt(p.deck, p.at, off);
      naive.push_back(Now() - n0);
      naiveFast.push_back(t);
      // The tables play the dealer out from a list of final hands, the naive recursion card by
      // card: the same sums in another order.
      naiveGap = std::max(naiveGap, std::abs(w.BestValue() - v.BestValue()));
    }
  }
  for (const Prompt& p : afterSplits) {
    const double t0 = Now();
    (void)coach::ValuesAtPrompt(p.deck, p.at);
    splitMain.push_back(Now() - t0);
    tableBytes = std::max(tableBytes, coach::LastTableSize().bytes);
  }
  std::vector<double> all = fast;
  all.insert(all.end(), pairs.begin(), pairs.end());
  std::vector<double> shownFirst = fast;  // what the pane shows at once: at a pair, all but split
  shownFirst.insert(shownFirst.end(), quick.begin(), quick.end());
  Report(stdout, "coach.prompts", static_cast<double>(all.size()));
  Report(stdout, "coach.prompt_ms", SpreadOf(all), 1e3);
  Report(stdout, "coach.prompt_first_ms", SpreadOf(shownFirst), 1e3);
  Report(stdout, "coach.prompt_nopair_ms", SpreadOf(fast), 1e3);
  Report(stdout, "coach.pairs", static_cast<double>(pairs.size()));
  Report(stdout, "coach.prompt_pair_ms", SpreadOf(pairs), 1e3);
  Report(stdout, "coach.pair_quick_ms", SpreadOf(quick), 1e3);
  Report(stdout, "coach.pair_hand_by_hand_ms", SpreadOf(handByHand), 1e3);
  Report(stdout, "coach.split_gap", splitGap);
  Report(stdout, "coach.split_main_prompts", static_cast<double>(splitMain.size()));
  Report(stdout, "coach.split_main_ms", SpreadOf(splitMain), 1e3);
  Report(stdout, "coach.naive_prompts", static_cast<double>(naive.size()));
  Report(stdout, "coach.naive_prompt_ms", SpreadOf(naive), 1e3);
  Report(stdout, "coach.same_prompt_ms", SpreadOf(naiveFast), 1e3);
  Report(stdout, "coach.naive_gap", naiveGap);

  // The next round: a fresh deck, and decks with 36, 20 and 10 cards left (seen earlier).
  const int left[] = {52, 36, 20, 10};
  for (int l : left) {
    std::vector<int> cards;
    for (int r = 1; r <= coach::RANKS; ++r) {
      for (int k = 0; k < 4; ++k) cards.push_back(r);
    }
    std::shuffle(cards.begin(), cards.end(), rng);
    DeckView d;
    for (int i = 0; i < 52; ++i) {
      auto& slot = i < l ? d.unseen : d.earlierSeen;
      ++slot[static_cast<std::size_t>(cards[static_cast<std::size_t>(i)])];
    }
    const double t0 = Now();
    const coach::RoundValue v = coach::ValueOfNextRound(d);
    const double t = Now() - t0;
    tableBytes = std::max(tableBytes, coach::LastTableSize().bytes);
    char key[64];
    std::snprintf(key, sizeof key, "coach.round%d_ms", l);
    Report(stdout, key, t * 1e3);
    std::snprintf(key, sizeof key, "coach.round%d_value", l);
    Report(stdout, key, v.best);
  }
  // The next round on a spread of drawn-down decks: 20 decks each of 30, 25, 20, 15 and 12
  // cards left, one after another on the default engine (the tables after a reshuffle warm
  // from the queries before), and each again on an engine cleared before it (those tables
  // cold; its dealer's lists and 52-card round made beforehand, as the default engine's are).
  const int spread[] = {30, 25, 20, 15, 12};
  std::vector<double> warmAll, coldAll;
  coach::Engine cleared;
  (void)cleared.ValueOfNextRound(coach::FreshDeck());
  for (int l : spread) {
    std::vector<double> warm, cold;
    for (int i = 0; i < 20; ++i) {
      std::vector<int> cards;
      for (int r = 1; r <= coach::RANKS; ++r) {
        for (int k = 0; k < 4; ++k) cards.push_back(r);
      }
      std::shuffle(cards.begin(), cards.end(), rng);
      DeckView d;
      for (int j = 0; j < 52; ++j) {
        auto& slot = j < l ? d.unseen : d.earlierSeen;
        ++slot[static_cast<std::size_t>(cards[static_cast<std::size_t>(j)])];
      }
      const double t0 = Now();
      (void)coach::ValueOfNextRound(d);
      warm.push_back(Now() - t0);
      tableBytes = std::max(tableBytes, coach::LastTableSize().bytes);
      // The same on an engine whose tables of the rounds after a reshuffle are dropped.
      cleared.Clear();
      const double c0 = Now();
      (void)cleared.ValueOfNextRound(d);
      cold.push_back(Now() - c0);
      tableBytes = std::max(tableBytes, cleared.LastTableSize().bytes);
    }
    char key[64];
    std::snprintf(key, sizeof key, "coach.left%d_ms", l);
    Report(stdout, key, SpreadOf(warm), 1e3);
    std::snprintf(key, sizeof key, "coach.left%d_cold_ms", l);
    Report(stdout, key, SpreadOf(cold), 1e3);
    warmAll.insert(warmAll.end(), warm.begin(), warm.end());
    coldAll.insert(coldAll.end(), cold.begin(), cold.end());
  }
  Report(stdout, "coach.drawn_ms", SpreadOf(warmAll), 1e3);
  Report(stdout, "coach.drawn_cold_ms", SpreadOf(coldAll), 1e3);
  Report(stdout, "coach.table_MB", static_cast<double>(tableBytes) / (1 << 20));
  Report(stdout, "coach.peak_rss_MB", PeakRssKb() / 1024);

  return 0;
}
