// How far the figures --odds and the pane give without an exact split are from the exact ones,
// late in a deck, by the cards in the deck. On random decks drawn down to 6 to 20 cards left
// (some with earlier hole cards never turned up):
// - the next round's value, each split priced hand by hand, against every split priced exactly;
// - --odds's rows by up card: each row with its splits hand by hand against the same row with
//   them exact, and the rows added up (exact splits) against the exact round, which is what the
//   rows' other shortcut costs: a hole card dealt before a reshuffle in the deal counts as any
//   card unseen after it.
// Prints the largest error by cards in the deck, and where NextRoundErrorBound says less.
// Usage: bench_approx [DECKS_PER_SIZE] [THREADS] (12 and 4 by default).
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "cli/odds.hpp"
#include "coach/odds.hpp"
#include "odds/approx.hpp"
#include "rules/cards.hpp"

namespace {

using dd::coach::DeckView;

constexpr int SMALLEST = 6, LARGEST = 20;

// `unseen` cards left of a shuffled deck, `earlierDown` of them earlier hole cards out.
DeckView RandomDeck(std::mt19937& rng, int unseen, int earlierDown) {
  std::vector<int> cards;
  for (int r = 1; r <= dd::coach::RANKS; ++r) {
    for (int k = 0; k < 4; ++k) cards.push_back(r);
  }
  std::shuffle(cards.begin(), cards.end(), rng);
  DeckView d;
  for (int i = 0; i < dd::DECK_SIZE; ++i) {
    const auto r = static_cast<std::size_t>(cards[static_cast<std::size_t>(i)]);
    ++(i < unseen ? d.unseen[r] : d.earlierSeen[r]);
  }
  d.faceDownOut = earlierDown;
  return d;
}

struct Worst {
  double round = 0, row = 0, rowsAdded = 0;
  int decks = 0, overBound = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int perSize = argc > 1 ? std::atoi(argv[1]) : 12;
  const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 4;
  struct Job {
    DeckView deck;
    int inDeck;
  };
  std::vector<Job> jobs;
  std::mt19937 rng(20270103);
  for (int n = SMALLEST; n <= LARGEST; ++n) {
    for (int i = 0; i < perSize; ++i) {
      // One in three with an earlier hole card out, never turned up (two on larger decks).
      const int down = i % 3 == 2 ? (n > 10 ? 2 : 1) : 0;
      const DeckView d = RandomDeck(rng, n + down, down);
      jobs.push_back({d, d.InDeck()});
    }
  }
  std::array<Worst, LARGEST + 1> worst{};
  std::mutex m;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    dd::coach::Engine engine;
    dd::coach::Tuning exact;
    exact.exactSplit = true;
    dd::OddsEngine handByHand = dd::ExactEngine(false);
    dd::OddsEngine exactRows = handByHand;
    // The rows' deals are priced on many threads at once: the pool's engines.
    exactRows.atPrompt = [&](const DeckView& d, const dd::coach::Situation& at) {
      return dd::coach::ValuesAtPrompt(d, at, exact);
    };
    exactRows.atInsurance = [&](const DeckView& d, int up, const std::vector<int>& hand) {
      return dd::coach::ValuesAtInsurance(d, up, hand, exact);
    };
    exactRows.nextRoundBasic = nullptr;
    handByHand.nextRoundBasic = nullptr;
    for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) {
      const Job& j = jobs[i];
      const double fast = dd::coach::ValueOfNextRound(j.deck).best;
      const double slow = engine.ValueOfNextRound(j.deck, exact)->best;
      const dd::RoundOdds a = dd::RoundOddsOf(j.deck, handByHand);

      const dd::RoundOdds b = dd::RoundOddsOf(j.deck, exactRows);
      double row = 0, added = 0;
      for (std::size_t k = 0; k < a.rows.size(); ++k) {
        row = std::max(row, std::abs(a.rows[k].best - b.rows[k].best));
        added += b.rows[k].chance * b.rows[k].best;
      }
      const double bound = dd::odds::NextRoundErrorBound(j.deck);
      const std::lock_guard lock(m);
      Worst& w = worst[static_cast<std::size_t>(j.inDeck)];
      ++w.decks;
      w.round = std::max(w.round, std::abs(fast - slow));
      w.row = std::max(w.row, row);
      w.rowsAdded = std::max(w.rowsAdded, std::abs(added - slow));
      if (std::abs(fast - slow) > bound) ++w.overBound;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  std::printf("in deck  decks  next round  row (split)  rows added  bound  over bound\n");
  for (int n = SMALLEST; n <= LARGEST; ++n) {
    const Worst& w = worst[static_cast<std::size_t>(n)];
    std::printf("%7d  %5d  %10.6f  %11.6f  %10.6f  %5.4f  %d\n", n, w.decks, w.round, w.row,
                w.rowsAdded, dd::odds::NextRoundErrorBound(n), w.overBound);
  }
  return 0;
}
