// The simulator's basic strategy against the engine on a fresh deck: its round's value, the
// dealer's bust rate over the rounds the dealer plays out (the ledger's BASIC_DEALER_BUST, which
// it cannot work out itself: checked here), and each cell of its table against the engine's best
// choice for the hands that make the cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ledger/stats.hpp"
#include "odds/odds.hpp"
#include "rules/actions.hpp"
#include "rules/cards.hpp"
#include "rules/hand.hpp"
#include "rules/rules.hpp"
#include "sim/strategy.hpp"

namespace dd {
namespace {

PlayerAction Basic(const odds::PolicyView& v) {
  return sim::Decide(sim::Strategy::Basic, v);
}

// The cards left by class (1 the ace, 10 every ten-value card).
using Deck = std::array<int, CLASSES + 1>;
Deck FreshByClass() {
  Deck d{};
  for (int r = 1; r <= odds::RANKS; ++r) ++d[static_cast<std::size_t>(ClassOfRank(r))];
  for (int& n : d) n *= 4;
  d[0] = 0;
  return d;
}
std::size_t Idx(int c) {
  return static_cast<std::size_t>(c);
}
int Size(const Deck& d) {
  int n = 0;
  for (int c = 1; c <= CLASSES; ++c) n += d[static_cast<std::size_t>(c)];
  return n;
}

// One round of a fresh deck played out card by card: the player by the basic strategy, the
// dealer by its rule, every deal with its chance. No reshuffle: on a fresh deck its chance in a
// round is below 1e-20.
class FreshRound {
 public:
  double value = 0;         // the player's expected result, in wagers
  double dealerPlayed = 0;  // the chance that the dealer plays its hand out
  double dealerBust = 0;    // the chance that it does and busts

  FreshRound() {
    const Deck fresh = FreshByClass();
    const double n = Size(fresh);
    for (int up = 1; up <= CLASSES; ++up) {
      Deck d1 = fresh;
      const double pu = d1[Idx(up)] / n;
      --d1[Idx(up)];
      // Only an ace or a ten up can make a natural, which the dealer's check looks for: there
      // the hole card is dealt first. Under any other up card nothing of the hole card is known
      // before the dealer plays: it is the dealer's next card then, by symmetry.
      if (up != 1 && up != CLASSES) {
        Players(d1, up, 0, pu);
        continue;
      }
      for (int hole = 1; hole <= CLASSES; ++hole) {
        if (d1[Idx(hole)] == 0) continue;
        Deck d2 = d1;
        const double ph = static_cast<double>(d2[Idx(hole)]) / Size(d1);
        --d2[Idx(hole)];
        Players(d2, up, hole, pu * ph);
      }
    }
  }

 private:
  // The player's two cards from d.
  void Players(const Deck& d, int up, int hole, double p) {
    const double n = Size(d);
    for (int c1 = 1; c1 <= CLASSES; ++c1) {
      if (d[Idx(c1)] == 0) continue;
      Deck d3 = d;
      const double p1 = d3[Idx(c1)] / n;
      --d3[Idx(c1)];
      // The two orders of two different cards play alike: the first is kept on a split only
      // when they are a pair.
      for (int c2 = c1; c2 <= CLASSES; ++c2) {
        if (d3[Idx(c2)] == 0) continue;
        Deck d4 = d3;
        const double p2 = d4[Idx(c2)] / (n - 1) * (c1 == c2 ? 1 : 2);
        --d4[Idx(c2)];
        Opening(d4, up, hole, c1, c2, p * p1 * p2);
      }
    }
  }

  struct End {
    bool standing = false;
    int total = 0;
    double fixed = 0;  // what the hand won or lost at once
    int bet = 1;
    auto operator<=>(const End&) const = default;
  };
  int up_ = 0, hole_ = 0;

  void Opening(const Deck& d, int up, int hole, int c1, int c2, double p) {
    up_ = up;
    hole_ = hole;
    HandValue hand;
    AddCard(hand, c1);
    AddCard(hand, c2);
    // Insurance declined; a player natural is paid at once, a dealer natural takes the wager.
    if (OpeningNatural(hand)) {
      value += p * NaturalWin(1);
      return;
    }
    if (hole != 0 && IsNaturalPair(up, hole)) {
      value -= p;
      return;
    }
    const bool pair = c1 == c2;  // no ten pair is split by the table
    // Many orders of a hand's cards end it alike on the same deck: the dealer plays once for
    // each such end. (A split round settles its own.)
    std::map<std::pair<Deck, End>, double> ends;
    PlayHand(d, hand, false, pair, c1, p, [&](const Deck& after, const End& e, double q) {
      ends[{after, e}] += q;
    });
    for (const auto& [end, q] : ends) Settle(end.first, &end.second, 1, q);
    (void)c2;
  }

  // The hand from its prompt to its end; then `done` with the deck after it.
  using Done = std::function<void(const Deck&, const End&, double)>;
  void PlayHand(const Deck& d, const HandValue& hand, bool onSplit, bool canSplit, int pairClass,
                double p, const Done& done) {
    odds::PolicyView v;
    v.total = hand.total;
    v.softAces = hand.softAces;
    v.cards = hand.cards;
    v.dealerUp = ValueOfClass(up_) == 1 ? 11 : ValueOfClass(up_);
    v.canDouble = CanDouble(hand.cards);
    v.canSplit = canSplit;
    v.pairValue = canSplit ? (pairClass == 1 ? 11 : pairClass) : 0;
    v.onSplitHand = onSplit;
    PlayerAction a = Basic(v);
    if ((a == PlayerAction::Double && !v.canDouble) || (a == PlayerAction::Split && !canSplit)) {
      a = PlayerAction::Stand;
    }
    if (a == PlayerAction::Stand) {
      done(d, End{true, hand.total, 0, 1}, p);
      return;
    }
    if (a == PlayerAction::Split) {
      // The main hand keeps the first card and plays on; then the split hand, on the second.
      // Many orders of a hand's cards end it alike on the same deck: the split hand is played
      // once for each such end of the main hand.
      HandValue first;
      AddCard(first, pairClass);
      std::map<std::pair<Deck, End>, double> mains;
      Draw(d, p, [&](const Deck& d1, int c, double q) {
        HandValue main = first;
        AddCard(main, c);
        (void)Judge(main, false);
        PlayHand(d1, main, false, false, 0, q, [&](const Deck& d2, const End& e1, double q1) {
          mains[{d2, e1}] += q1;
        });
      });
      for (const auto& [main, q1] : mains) {
        Draw(main.first, q1, [&](const Deck& d3, int c2, double q2) {
          HandValue second = first;
          AddCard(second, c2);
          (void)Judge(second, false);
          PlayHand(d3, second, true, false, 0, q2, [&](const Deck& d4, const End& e2, double q3) {
            const End both[2] = {main.second, e2};
            Settle(d4, both, 2, q3);
          });
        });
      }
      return;
    }
    const bool doubled = a == PlayerAction::Double;
    const int bet = doubled ? 2 : 1;
    Draw(d, p, [&](const Deck& d1, int c, double q) {
      HandValue h = hand;
      AddCard(h, c);
      switch (Judge(h, doubled)) {
        case AfterCard::Bust:
          done(d1, End{false, h.total, -static_cast<double>(bet), bet}, q);
          return;
        case AfterCard::Stands:
          done(d1, End{true, h.total, 0, bet}, q);
          return;
        case AfterCard::FiveCards:
          done(d1, End{false, h.total, FiveCardWin(1), bet}, q);
          return;
        case AfterCard::Prompt:
          PlayHand(d1, h, onSplit, false, 0, q, done);
          return;
      }
    });
  }

  template <typename F>
  static void Draw(const Deck& d, double p, const F& f) {
    const double n = Size(d);
    for (int c = 1; c <= CLASSES; ++c) {
      if (d[Idx(c)] == 0) continue;
      Deck after = d;
      --after[Idx(c)];
      f(after, c, p * d[Idx(c)] / n);
    }
  }

  void Settle(const Deck& d, const End* hands, int count, double p) {
    bool open = false;
    for (int i = 0; i < count; ++i) {
      value += p * hands[i].fixed;
      open = open || hands[i].standing;
    }
    if (!open) return;
    HandValue dealer;
    AddCard(dealer, up_);
    if (hole_ != 0) AddCard(dealer, hole_);
    const Totals& t = Dealer(d, dealer);
    dealerPlayed += p;
    dealerBust += p * t[5];
    for (int i = 0; i < count; ++i) {
      if (!hands[i].standing) continue;
      double e = t[5] * Showdown(hands[i].total, BLACKJACK + 1);
      for (int k = 0; k < 5; ++k) e += t[Idx(k)] * Showdown(hands[i].total, DEALER_STANDS_FROM + k);
      value += p * hands[i].bet * e;
    }
  }

  // The dealer's final totals (17 to 21, then a bust) from its hand on the deck d.
  using Totals = std::array<double, 6>;
  // Some 3.3 million hands and decks of the dealer are met, each found many times: open
  // addressing on the packed key (never 0), the totals apart in the order they were worked out.
  class Memo {
   public:
    const Totals* Find(std::uint64_t key) const {
      for (std::size_t i = Slot(key);; i = (i + 1) & (keys_.size() - 1)) {
        if (keys_[i] == key) return &totals_[at_[i]];
        if (keys_[i] == 0) return nullptr;
      }
    }
    const Totals& Put(std::uint64_t key, const Totals& t) {
      if (2 * (totals_.size() + 1) > keys_.size()) Grow();
      Place(key, static_cast<std::uint32_t>(totals_.size()));
      totals_.push_back(t);
      return totals_.back();
    }

   private:
    std::vector<std::uint64_t> keys_ = std::vector<std::uint64_t>(1 << 16);
    std::vector<std::uint32_t> at_ = std::vector<std::uint32_t>(1 << 16);
    std::deque<Totals> totals_;
    std::size_t Slot(std::uint64_t key) const {
      const int bits = std::countr_zero(keys_.size());
      return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
    }
    void Place(std::uint64_t key, std::uint32_t at) {
      std::size_t i = Slot(key);
      while (keys_[i] != 0) i = (i + 1) & (keys_.size() - 1);
      keys_[i] = key;
      at_[i] = at;
    }
    void Grow() {
      std::vector<std::uint64_t> keys(keys_.size() * 2);
      std::vector<std::uint32_t> at(at_.size() * 2);
      keys.swap(keys_);
      at.swap(at_);
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != 0) Place(keys[i], at[i]);
      }
    }
  };
  Memo memo_;
  const Totals& Dealer(const Deck& d, HandValue hand) {
    for (;;) {
      const DealerMove m = NextDealerMove(hand);
      if (m == DealerMove::SoftenAce) {
        SoftenAce(hand);
        continue;
      }
      if (m == DealerMove::Draw) break;
      static const Totals ENDS[6] = {{1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0},
                                     {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}};
      return ENDS[m == DealerMove::Bust ? 5 : Idx(hand.total - DEALER_STANDS_FROM)];
    }
    std::uint64_t key =
        static_cast<std::uint64_t>(hand.total) * 4 + static_cast<std::uint64_t>(hand.softAces);
    for (int c = 1; c <= CLASSES; ++c) key = key * 32 + static_cast<std::uint64_t>(d[Idx(c)]);
    if (const Totals* known = memo_.Find(key)) return *known;
    Totals out{};
    const double n = Size(d);
    for (int c = 1; c <= CLASSES; ++c) {
      if (d[Idx(c)] == 0) continue;
      Deck after = d;
      --after[Idx(c)];
      HandValue h = hand;
      AddCard(h, c);
      const Totals& t = Dealer(after, h);
      for (std::size_t k = 0; k < out.size(); ++k) out[k] += d[Idx(c)] / n * t[k];
    }
    return memo_.Put(key, out);
  }
};

// One test, as CTest runs each in a process of its own: the round is worked out once, for the
// engine's value, the pinned figures and the ledger's band.
TEST(BasicStrategyTest, TheLedgersDealerBustRateIsTheExactOne) {
  const FreshRound round;
  // The round worked out here is the engine's round under the same strategy: the same game. (The
  // two sum over 10^7 deals in other orders, and differ by 1e-12.)
  EXPECT_NEAR(round.value, odds::ValueOfNextRoundWith(odds::FreshDeck(), Basic, false), 1e-9);
  const double bust = round.dealerBust / round.dealerPlayed;
  EXPECT_NEAR(ledger::BASIC_DEALER_PLAYED, round.dealerPlayed, 1e-9);
  EXPECT_NEAR(ledger::BASIC_DEALER_BUST, bust, 1e-9);
  // 95 % of the runs of 10^7 fresh-deck rounds measure the rate within 1.96 standard errors of
  // the exact one, over the rounds the dealer plays out in them.
  const double half = 1.96 * std::sqrt(bust * (1 - bust) / (1e7 * round.dealerPlayed));
  EXPECT_NEAR(ledger::BASIC_DEALER_BUST_LOW, bust - half, 1e-9);
  EXPECT_NEAR(ledger::BASIC_DEALER_BUST_HIGH, bust + half, 1e-9);
  // The run that once gave the ledger its figure (--seed 1 --threads 4): 2,250,887 busts in
  // 7,105,182 rounds played out, 31.68 %.
  const double measured = 2250887.0 / 7105182.0;
  EXPECT_GT(measured, ledger::BASIC_DEALER_BUST_LOW);
  EXPECT_LT(measured, ledger::BASIC_DEALER_BUST_HIGH);
}

// The table's cells for two cards against the engine's best choice on a fresh deck (the up card
// and the two cards out, the dealer's check done): each choice's value averaged over the two-card
// hands that make the cell, by their chance. A split is priced hand by hand (each hand alone on
// the deck less the pair); the exact split of every pair takes too long for a unit test.
struct Cell {
  std::string row;  // "hard 12", "soft 18", "pair 8"
  int up = 0;       // the up card's class
  PlayerAction table{}, engine{};
  double gap = 0;  // what the engine's choice is worth more than the table's, in wagers
};
std::vector<Cell> CellsAgainstTheEngine() {
  const Deck fresh = FreshByClass();
  std::vector<Cell> out;
  odds::Engine engine;
  // A class stands for a rank of it: the ace, 2 to 9, the ten.
  const auto rank = [](int cls) { return cls; };
  const auto price = [&](int up, int c1, int c2, bool pair) {
    odds::DeckView deck = odds::FreshDeck();
    for (const int c : {up, c1, c2}) --deck.unseen[static_cast<std::size_t>(rank(c))];
    deck.faceDownOut = deck.faceDownThisRound = 1;
    odds::Situation at;
    at.dealerUp = rank(up);
    at.dealerNaturalRuledOut = true;
    at.main = {rank(c1), rank(c2)};
    odds::Tuning t;
    t.leaveOutSplit = !pair;
    return *engine.ValuesAtPrompt(deck, at, t);
  };
  struct Row {
    std::string name;
    std::vector<std::pair<int, int>> hands;  // by class, c1 <= c2
    bool pair;
  };
  std::vector<Row> rows;
  for (int total = 4; total <= 20; ++total) {
    Row r{"hard " + std::to_string(total), {}, false};
    for (int a = 2; a <= 10; ++a) {
      const int b = total - a;
      if (b >= a && b <= 10) r.hands.emplace_back(a, b);
    }
    rows.push_back(r);
  }
  for (int x = 2; x <= 9; ++x) rows.push_back({"soft " + std::to_string(11 + x), {{1, x}}, false});
  for (int c = 1; c <= 10; ++c) rows.push_back({"pair " + std::to_string(c), {{c, c}}, true});
  for (const Row& row : rows) {
    for (int up = 1; up <= CLASSES; ++up) {
      std::array<double, ACTION_COUNT> sum{};
      double weight = 0;
      PlayerAction table{};
      for (const auto& [c1, c2] : row.hands) {
        Deck d = fresh;
        --d[Idx(up)];
        double w = d[Idx(c1)];
        --d[Idx(c1)];
        w *= d[Idx(c2)] * (c1 == c2 ? 1 : 2);
        if (w <= 0) continue;
        const odds::ChoiceValues v = price(up, c1, c2, row.pair);
        for (const ActionKey& k : ACTION_KEYS) {
          if (v[k.action]) sum[IndexOf(k.action)] += w * *v[k.action];
        }
        weight += w;
        HandValue h;
        AddCard(h, c1);
        AddCard(h, c2);
        (void)OpeningNatural(h);
        odds::PolicyView view;
        view.total = h.total;
        view.softAces = h.softAces;
        view.cards = 2;
        view.dealerUp = up == 1 ? 11 : up;
        view.canDouble = true;
        view.canSplit = row.pair;
        view.pairValue = row.pair ? (c1 == 1 ? 11 : c1) : 0;
        table = Basic(view);
      }
      PlayerAction engineChoice = PlayerAction::Stand;
      for (const PlayerAction a : {PlayerAction::Hit, PlayerAction::Double}) {
        if (sum[static_cast<std::size_t>(a)] > sum[static_cast<std::size_t>(engineChoice)]) {
          engineChoice = a;
        }
      }
      if (row.pair) {
        // The pair's question is the split alone: not splitting, the total's cell decides, and
        // that cell is checked on its own row.
        if (table != PlayerAction::Split) table = engineChoice;
        if (sum[static_cast<std::size_t>(PlayerAction::Split)] >
            sum[static_cast<std::size_t>(engineChoice)]) {
          engineChoice = PlayerAction::Split;
        }
      }
      if (engineChoice != table) {
        out.push_back(
            {row.name, up, table, engineChoice,
             (sum[static_cast<std::size_t>(engineChoice)] - sum[static_cast<std::size_t>(table)]) /
                 weight});
      }
    }
  }
  return out;
}

TEST(BasicStrategyTest, TheTablesTwoCardCellsAreTheEnginesBestChoice) {
  const std::vector<Cell> differ = CellsAgainstTheEngine();
  // One cell is not the engine's best on a fresh deck: 11 against a ten, where the table hits and
  // the double is worth 0.0021 wagers more.
  ASSERT_EQ(differ.size(), 1u);
  EXPECT_EQ(differ[0].row, "hard 11");
  EXPECT_EQ(differ[0].up, 10);
  EXPECT_EQ(differ[0].table, PlayerAction::Hit);
  EXPECT_EQ(differ[0].engine, PlayerAction::Double);
  EXPECT_NEAR(differ[0].gap, 0.002064, 1e-6);
}

}  // namespace
}  // namespace dd
