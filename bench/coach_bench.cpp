// The coach's speed and tables: every choice's value at the action prompts of many deck states
// (from a fresh deck to a few cards left), beside the same recursion without its tables, and
// the next round's value from a fresh deck and from drawn-down ones.
//   bench_coach    prints "key value" lines for bench/run.sh
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "coach/odds.hpp"
#include "game/rules.hpp"
#include "support.hpp"

namespace dd::bench {
namespace {

using coach::DeckView;
using coach::Situation;

struct Prompt {
  DeckView deck;
  Situation at;
};

// A deck drawn down by `seen` cards in earlier rounds (all seen), then a deal: the up card, the
// hole card (unseen) and the player's two cards; none of them a natural.
bool Deal(std::mt19937& rng, int seen, Prompt& out) {
  std::vector<int> cards;
  for (int r = 1; r <= coach::RANKS; ++r) {
    for (int k = 0; k < 4; ++k) cards.push_back(r);
  }
  std::shuffle(cards.begin(), cards.end(), rng);
  DeckView d;
  for (int i = 0; i < seen; ++i)
    ++d.earlierSeen[static_cast<std::size_t>(cards[static_cast<std::size_t>(i)])];
  const auto card = [&](int i) { return cards[static_cast<std::size_t>(seen + i)]; };
  for (std::size_t i = static_cast<std::size_t>(seen); i < cards.size(); ++i)
    ++d.unseen[static_cast<std::size_t>(cards[i])];
  const int up = card(0), hole = card(1), a = card(2), b = card(3);
  const auto value = [](int r) { return ValueOfRank(r); };
  if (IsNatural(value(a) + value(b), (a == 1) + (b == 1))) return false;
  if (IsNatural(value(up) + value(hole), (up == 1) + (hole == 1))) return false;
  for (int r : {up, a, b}) --d.unseen[static_cast<std::size_t>(r)];
  d.faceDownOut = 1;
  d.faceDownThisRound = 1;
  out.deck = d;
  out.at.dealerUp = up;
  out.at.dealerNaturalRuledOut = true;
  out.at.main = {a, b};
  return true;
}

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
  std::mt19937 rng(20261225);
  std::vector<Prompt> prompts;
  const int depths[] = {0, 8, 16, 24, 32, 40, 44};
  for (int seen : depths) {
    int made = 0;
    while (made < 30) {
      Prompt p;
      if (Deal(rng, seen, p)) {
        prompts.push_back(p);
        ++made;
      }
    }
  }
  std::vector<double> fast, pairs, naive, naiveFast;
  std::size_t tableBytes = 0;
  coach::Tuning off;
  off.memoise = false;
  for (const Prompt& p : prompts) {
    const double t0 = Now();
    const coach::ChoiceValues v = coach::ValuesAtPrompt(p.deck, p.at);
    const double t = Now() - t0;
    tableBytes = std::max(tableBytes, coach::LastTableSize().bytes);
    (v.split ? pairs : fast).push_back(t);
    // The naive recursion on the hands that are no pair (a split without tables takes minutes).
    if (!v.split && naive.size() < 40) {
      const double n0 = Now();
      const coach::ChoiceValues w = coach::ValuesAtPrompt(p.deck, p.at, off);
      naive.push_back(Now() - n0);
      naiveFast.push_back(t);
      if (w.BestValue() != v.BestValue()) std::fprintf(stderr, "naive and tabled differ\n");
    }
  }
  std::vector<double> all = fast;
  all.insert(all.end(), pairs.begin(), pairs.end());
  Report(stdout, "coach.prompts", static_cast<double>(all.size()));
  Report(stdout, "coach.prompt_ms", SpreadOf(all), 1e3);
  Report(stdout, "coach.prompt_nopair_ms", SpreadOf(fast), 1e3);
  Report(stdout, "coach.prompt_pair_ms", SpreadOf(pairs), 1e3);
  Report(stdout, "coach.naive_prompts", static_cast<double>(naive.size()));
  Report(stdout, "coach.naive_prompt_ms", SpreadOf(naive), 1e3);
  Report(stdout, "coach.same_prompt_ms", SpreadOf(naiveFast), 1e3);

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
  Report(stdout, "coach.table_MB", static_cast<double>(tableBytes) / (1 << 20));
  Report(stdout, "coach.peak_rss_MB", PeakRssKb() / 1024);

  // The split priced exactly (both hands on one deck) against hand by hand, on the first pair
  // prompts of full decks (on a drawn-down deck the exact split follows every reshuffle).
  std::vector<double> exactMs;
  double splitGap = 0;
  coach::Tuning exact;
  exact.exactSplit = true;
  for (const Prompt& p : prompts) {
    if (exactMs.size() >= 6 || p.deck.InDeck() < 40) continue;
    const coach::ChoiceValues v = coach::ValuesAtPrompt(p.deck, p.at);
    if (!v.split) continue;
    const double t0 = Now();
    const coach::ChoiceValues e = coach::ValuesAtPrompt(p.deck, p.at, exact);
    exactMs.push_back(Now() - t0);
    splitGap = std::max(splitGap, std::abs(*e.split - *v.split));
  }
  Report(stdout, "coach.exact_split_prompts", static_cast<double>(exactMs.size()));
  Report(stdout, "coach.exact_split_ms", SpreadOf(exactMs), 1e3);
  Report(stdout, "coach.split_gap", splitGap);

  return 0;
}
