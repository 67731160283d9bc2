#pragma once
// What one query of the engine works with: the deck view's earlier cards, the tables of its
// subtrees, and the recursions over them, by concern in dealer.cpp, tree.cpp and
// certificates.cpp (see README.md).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "odds/classes.hpp"
#include "odds/dealer_hands.hpp"
#include "odds/draws.hpp"
#include "odds/hand.hpp"
#include "odds/memo.hpp"
#include "odds/odds.hpp"
#include "odds/state.hpp"

namespace dd::odds::detail {

// Thrown out of a query whose engine was told to stop; caught by the engine's call.
struct Stopped {};

struct SplitPlan;

struct Context {
  Comp earlier{};       // seen in earlier rounds: back on a reshuffle
  int earlierDown = 0;  // earlier rounds' face-down cards, unseen, out until a reshuffle
  bool memoise = true;
  bool exactSplit = false;
  const Policy* policy = nullptr;
  bool takeInsurance = false;
  std::vector<Vec> tilts;
  std::map<std::vector<double>, int> tiltIds;
  FlatMap<std::uint64_t, Dist, U64Hash> dealer;
  FlatMap<Key, double, KeyHash> player;
  FlatMap<Key, DealValue, KeyHash> deals;
  FlatMap<Key, Dist, KeyHash> dealerAt;  // see DealerAt
  // The tables of the rounds after a reshuffle, shared by every query on this thread: after a
  // reshuffle no earlier card is out, so they are the same whatever the deck view was, as long
  // as the hole card's tilt is the check's alone. A reshuffle after the hole card was dealt
  // tilts it by the deck it came from: those states stay in the query's own tables.
  Context* post = nullptr;
  // The engine's lists of the dealer's hands.
  DealerLists* lists = nullptr;
  // The engine's stop: polled at every prompt (see Poll).
  const std::atomic<bool>* stop = nullptr;
  // An exact split worked out in pieces (split.cpp): the main hand's play meets the pieces
  // there, first to gather them, then for their values.
  SplitPlan* plan = nullptr;
  // Leaves the query, as stopped, once its engine is told to stop. Between subtrees: nothing is
  // kept of a subtree that is not finished, so the tables stay sound.
  void Poll() const {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) throw Stopped{};
  }

  // A tilt's number, the tilt scaled so that its largest weight is 1; *scale gets the factor.
  int Tilt(const Vec& t, double* scale = nullptr);
  // The hole card's posterior weights (not normalised) at X.
  Vec Weights(const State& s) const {
    const Vec& t = tilts[static_cast<std::size_t>(s.tilt)];
    Vec w{};
    for (int r = 1; r <= CLASSES; ++r) w[r] = t[r] * s.x[r];
    return w;
  }
  // Their sum. A state's value is kept as the sum over hole classes of weight times value (not
  // divided by this sum): for a card drawn from X, weight times chance is the card's share of X
  // times the weight after it, so values add up the tree without a vector per hole class, and
  // the best choice at a state is the largest sum (one sum of weights for every choice).
  double W(const State& s) const {
    const Vec& t = tilts[static_cast<std::size_t>(s.tilt)];
    double w = 0;
    for (int r = 1; r <= CLASSES; ++r) w += t[r] * s.x[r];
    return w;
  }
  double Mean(const State& s, double u) const {
    const double w = W(s);
    return w > 0 ? u / w : 0;
  }

  // ---- the dealer (dealer.cpp) -------------------------------------------------------------
  // The dealer's hand of `total`/`soft` before the game's loop judges it, the cards d (the
  // unseen less the known hole card) to draw from.
  Dist Dealer(int side, const Comp& d, int total, int soft);
  // The dealer's totals from a hand that draws (total, soft) on d with no reshuffle to come.
  Dist DealerRestAt(const Comp& d, int total, int soft);
  // The dealer's totals at s for every hole card at once, each weighted by the hole card's
  // weight: the sum over hole classes r of Weights(s)[r] times the dealer's totals with r in
  // the hole. Kept for each X, side, up card and tilt.
  Dist DealerAt(const State& s);
  // For each hole class r: its count in X times the dealer's totals with r in the hole.
  using PerHole = std::array<Dist, CLASSES + 1>;
  FlatMap<Key, PerHole, KeyHash> perHole;  // after a reshuffle: see DealerAt
  const PerHole& PerHoleAt(const Comp& x, int up);
  // How many of the dealer's draws at X no reshuffle can come on: all of them after a
  // reshuffle (no second one comes in a round), else those with enough cards in the deck.
  [[nodiscard]] int QuietDraws(int side, const Comp& x, int up) const;
  // The dealer's hands at X: the hands the dealer ends within its first `quiet` draws (where
  // no reshuffle can come) by one pass over the dealer's hands (see DealerHands), each told to
  // ended(hand, chance of each of its orders times n), and those still drawing after them from
  // where they are, told to drawing(start, the same for the start, the totals from there).
  template <typename Ended, typename Drawing>
  void DealerHandsAt(const Comp& x, int up, int quiet, Ended&& ended, Drawing&& drawing);
  static void AddTo(Dist& d, int outcome, double q);
  static void AddTo(Dist& d, double q, const Dist& sub);
  // For each hole class r, its count in X times the dealer's totals with r in the hole, where
  // no reshuffle can come in the dealer's draws: one pass over the packed hands.
  PerHole DealerByHole(const Comp& x, int up);
  // The same for a check's tilt with no reshuffle in reach, from the packed hands.
  Dist DealerPacked(const Comp& x, int up, int tilt);
  // The same summed over hole classes, each with its tilt.
  Dist DealerTilted(const Comp& x, int up, int quiet, const Vec& t);

  // ---- the draws ---------------------------------------------------------------------------

  // Every card the next draw can give from d (no hidden card of this round among d), with its
  // chance and what is left: f(chance, side after, cards left, class).
  template <typename F>
  void Draws(int side, const Comp& d, F&& f) {
    const int n = Sum(d);
    double p = 0;
    if (side == 0) p = ReshuffleChance(n - earlierDown);
    if (p < 1 && n > 0) {
      for (int c = 1; c <= CLASSES; ++c) {
        if (d[c] == 0) continue;
        Comp d2 = d;
        --d2[c];
        f((1 - p) * d[c] / n, side, d2, c);
      }
    }
    if (p > 0) {
      Comp b = d;
      for (int c = 1; c <= CLASSES; ++c) b[c] += earlier[c];
      const int nb = Sum(b);
      for (int c = 1; c <= CLASSES; ++c) {
        if (b[c] == 0) continue;
        Comp b2 = b;
        --b2[c];
        f(p * b[c] / nb, 1, b2, c);
      }
    }
  }

  // A draw with the hole card hidden among X: each card with its factor (the chance of the card
  // times the hole card's weight after it, over its weight before: see W), f(factor, side
  // after, X after, tilt after, class).
  template <typename F>
  void PlayerDraws(const State& s, F&& f) {
    const int n = Sum(s.x);
    double p = 0;
    if (s.side == 0) p = ReshuffleChance(n - 1 - earlierDown);
    if (p < 1 && n > 1) {
      for (int c = 1; c <= CLASSES; ++c) {
        if (s.x[c] == 0) continue;
        Comp x2 = s.x;
        --x2[c];
        f((1 - p) * s.x[c] / (n - 1), s.side, x2, s.tilt, c);
      }
    }
    if (p > 0) {
      Comp b = s.x;
      for (int c = 1; c <= CLASSES; ++c) b[c] += earlier[c];
      const int nb = Sum(b);
      // The hole card was dealt from the deck before the reshuffle: its posterior stays
      // tilt[r] * X[r], which over the reshuffled unseen cards B is the tilt tilt[r] X[r] / B[r].
      // The draws after it come from B less the hole card, for each hole card its own.
      const Vec w = Weights(s);
      Vec t2{};
      for (int r = 1; r <= CLASSES; ++r) t2[r] = b[r] > 0 ? w[r] / b[r] : 0;
      double scale = 1;
      const int tilt2 = Tilt(t2, &scale);
      for (int c = 1; c <= CLASSES; ++c) {
        if (b[c] == 0) continue;
        Comp b2 = b;
        --b2[c];
        f(p * b[c] * scale / (nb - 1), 1, b2, tilt2, c);
      }
    }
  }

  // ---- the player's tree (tree.cpp) --------------------------------------------------------
  // Every hand played: the dealer's turn and the settlement.
  double Settle(const State& s, const Ended* hands, int count);
  // The current hand is over: the next hand, or the dealer.
  double HandOver(const State& s, Ended e);
  // The current hand takes a card (a hit, a double, a split hand's second card).
  double CardTo(const State& s, bool doubled);
  double Resolve(State& n, bool doubled);
  ChoiceValues AllChoices(const State& s, bool onlyOne, PlayerAction one);
  [[nodiscard]] PolicyView ViewOf(const State& s) const;
  static int SplitClass(const State& s) { return s.hand.softAces > 0 ? 1 : s.hand.total / 2; }

  // After a reshuffle that tilted the hole card, the states of one tilt are all met in one
  // subtree (no second reshuffle comes in a round) and rarely under that tilt again: they are
  // kept while it lasts, in tables started afresh for the next tilt, so that they take the room
  // of one subtree, not of every one.
  FlatMap<Key, double, KeyHash> tilted;
  FlatMap<std::uint64_t, Dist, U64Hash> tiltedDealer;
  int tiltedOf = -1;
  FlatMap<Key, double, KeyHash>& TableFor(const State& s);
  // The value of the prompt, the choice made on the player's knowledge (best, or the policy's).
  double Prompt(const State& s);
  // At most what a hit (or a double) can be worth: a card that busts loses the stake, any other
  // wins at most the best this hand can still win. The same draws as PlayerDraws, the weight
  // after each card worked out without naming its tilt.
  double UpperBound(const State& s, bool doubled);
  // The best choice of a hand that is the round's only one (or priced alone): the same as
  // the best of AllChoices, but a hit or a double that cannot beat what is already found is
  // not worked out.
  double BestOfHand(const State& s);

  // ---- certificates: a single hand after a reshuffle that tilted the hole card -------------
  // (certificates.cpp; see README.md)
  struct Certificate {
    Vec u{};
    std::uint32_t first = 0, count = 0;  // its differences in checks
  };
  FlatMap<Key, Certificate, KeyHash> certificates;
  std::vector<Vec> checks;
  std::size_t checksLimit = SIZE_MAX;
  static double Dot(const Vec& t, const Vec& u) {
    double v = 0;
    for (int r = 1; r <= CLASSES; ++r) v += t[r] * u[r];
    return v;
  }
  static Vec Axpy(Vec y, double a, const Vec& x) {
    for (int r = 1; r <= CLASSES; ++r) y[r] += a * x[r];
    return y;
  }
  // A difference that the rounding of its two sides alone could make negative still holds.
  static constexpr double CHECK_SLACK = 1e-13;
  [[nodiscard]] bool Holds(const Certificate& e, const Vec& t) const;
  // The U of a prompt s (side 1, one hand, no split to choose) under the best play for the tilt
  // t; its differences are added to *into.
  Vec Certified(const State& s, const Vec& t, std::vector<Vec>* into);
  // As BestOfHand, each choice as its U.
  Vec CertifiedBest(const State& s, const Vec& t, std::vector<Vec>& into);
  // A hand of `total` standing with `bet` wagers at s: the settlement, by hole class.
  Vec StandU(const State& s, int total, int bet);
  // CardTo by hole class: no reshuffle comes after the one that tilted the hole card.
  Vec CardToU(const State& s, bool doubled, const Vec& t, std::vector<Vec>& into);
  // UpperBound by hole class.
  [[nodiscard]] Vec UpperBoundU(const State& s, bool doubled) const;

  [[nodiscard]] std::size_t Bytes() const;
};

// Every choice's value at s, as means over the hole card's posterior.
ChoiceValues Means(Context& c, const State& s);

// ---- the exact split in pieces (split.cpp; see Engine::ValuesAtPrompt) -----------------------
// A piece: where the split hand's play starts once the main hand has ended (`prompt` false: the
// split hand's second card to come), or a main hand's prompt after a reshuffle, which the
// shared context plays on (`prompt` true). Its state keeps the tilt's number in the gathering
// context, and the tilt itself for another.
struct Piece {
  State s;
  Vec tilt{};
  bool prompt = false;
};
struct SplitPlan {
  DeckView deck;
  bool memoise = true;
  // Gathering: every piece once, by its key; then their values, by index.
  bool gathering = true;
  FlatMap<Key, std::uint32_t, KeyHash> index;
  FlatMap<Key, std::uint8_t, KeyHash> walked;  // the main hand's prompts met while gathering
  std::vector<Piece> pieces;
  std::vector<double> values;
  // A context on each engine that works pieces, kept for the plan: the pieces on one engine
  // share its tables. Made by the engine's own call, under the lock.
  std::mutex mutex;
  std::vector<std::pair<const void*, std::unique_ptr<Context>>> contexts;

  // A piece met in c: its key noted while gathering (the value then means nothing), its value
  // once worked out.
  double At(Context& c, const State& s, bool prompt);
  // While gathering: whether the main hand's prompt s was met before (and mark it).
  bool WalkedBefore(const State& s);
};
// Every choice's value at s with the exact split in pieces over the spread (see Engine).
ChoiceValues SpreadMeans(Context& c, const State& s, const DeckView& deck, const Spread& spread);
// One piece's U on a context of its own (made with c's settings on the engine's tables).
double PieceValue(Context& c, const Piece& piece);

// What an engine keeps from one query to the next, and the room it may take.
struct Tables {
  explicit Tables(std::size_t budgetBytes, const std::atomic<bool>* stopFlag);
  // A table's limit at this budget: `bytes` at the default one, in proportion otherwise.
  [[nodiscard]] std::size_t Room(std::size_t bytes) const;
  // The shared context of the rounds after a reshuffle (see Context::post), started again once
  // it outgrows its room.
  Context& Shared();
  // A query's context with its own tables, on the shared ones (see Context::post).
  Context MakeContext(const DeckView& deck, bool memoise, bool exactSplit = false,
                      bool share = true);
  // A context's bare tables, at this budget.
  Context Bare(bool memoise, bool exactSplit);
  // The sizes of a query's tables, for LastTableSize.
  void Record(const Context& c);

  std::size_t budget;
  const std::atomic<bool>* stop;
  DealerLists lists;
  std::optional<Context> shared;
  // The round from all 52 cards after a reshuffle, for each up card (see deal.cpp).
  std::optional<std::array<RoundValue, RANKS + 1>> fullDeckByUp;
  TableSize last;
};

}  // namespace dd::odds::detail
