#include "odds/deal.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>

#include "odds/draws.hpp"
#include "odds/hole.hpp"
#include "rules/cards.hpp"
#include "rules/hand.hpp"
#include "rules/opening.hpp"
#include "rules/rules.hpp"

namespace dd::odds::detail {
namespace {

static_assert(ClassOfRank(ACE) == ACE, "an ace's class is passed where the rules take a rank");

// One opening deal, its cards drawn: the player's two ranks, the up card's class, the unseen
// cards by class after them (the hole among them) and the hole card's tilt before the check.
// The round's value from there, the insurance and the check counted.
DealValue AfterDealOnce(Context& c, int side, const Comp& x, const Vec& tilt, int up, int r1,
                        int r2);
// The same deal by classes (a jack and a queen are a ten and a ten, but no pair) is worked out
// once.
DealValue AfterDeal(Context& c, int side, const Comp& x, const Vec& tilt, int up, int r1, int r2) {
  if (side == 1 && c.post != nullptr && c.Tilt(tilt) < CHECK_TILTS) {
    return AfterDeal(*c.post, side, x, tilt, up, r1, r2);
  }
  const int a = std::min(ClassOfRank(r1), ClassOfRank(r2));
  const int b = std::max(ClassOfRank(r1), ClassOfRank(r2));
  const Key key = DealKey(x, side, c.Tilt(tilt), up, a, b, IsPair(r1, r2));
  if (const DealValue* hit = c.deals.Find(key)) return *hit;
  const DealValue v = AfterDealOnce(c, side, x, tilt, up, r1, r2);
  c.deals.Put(key, v);
  return v;
}

DealValue AfterDealOnce(Context& c, int side, const Comp& x, const Vec& tilt, int up, int r1,
                        int r2) {
  DealValue out;
  const Hand h = TwoCards(ClassOfRank(r1), ClassOfRank(r2));
  // Naturals: the player's first (a pair of aces is no natural: Judge made it 12).
  double w = 0, wn = 0;
  for (int r = 1; r <= CLASSES; ++r) {
    const double wr = tilt[r] * x[r];
    w += wr;
    if (DealerNatural(up, r)) wn += wr;
  }
  out.dealerNatural = w > 0 ? wn / w : 0;
  if (IsNaturalPair(r1, r2)) {
    out.playerNatural = true;
    out.value = NaturalWin(1);
    return out;
  }
  const double pn = out.dealerNatural;
  double prompt = 0;
  if (pn < 1) {
    State s;
    s.side = side;
    s.x = x;
    s.up = up;
    // The hole card's posterior after the check (and after what a reshuffle in the deal told
    // of it: it came from the deck before).
    const Vec check = CheckTilt(up, true);
    Vec tilted{};
    for (int r = 1; r <= CLASSES; ++r) tilted[r] = check[r] * tilt[r];
    s.tilt = c.Tilt(tilted);
    s.phase = NO_SPLIT;
    s.hand = h;
    s.canSplit = CanSplit(0, 2, r1, r2);
    if (c.policy != nullptr) {
      prompt = c.Mean(s, c.Prompt(s));
    } else {
      prompt = Means(c, s).BestValue();
    }
  }
  const double decline = pn * -1.0 + (1 - pn) * prompt;
  // The up card's class stands for its rank here: the ace's class is the ace.
  if (!OffersInsurance(up)) {
    out.value = decline;
    return out;
  }
  const double take =
      decline + pn * InsuranceResult(1, true) + (1 - pn) * InsuranceResult(1, false);
  if (c.policy != nullptr) {
    out.value = c.takeInsurance ? take : decline;
  } else {
    out.value = std::max(take, decline);
  }
  return out;
}

void Account(RoundValue& out, double p, const DealValue& d) {
  out.best += p * d.value;
  out.dealerNatural += p * d.dealerNatural;
  if (d.playerNatural) out.playerNatural += p;
}
void AddScaled(RoundValue& out, double p, const RoundValue& v) {
  out.best += p * v.best;
  out.playerNatural += p * v.playerNatural;
  out.dealerNatural += p * v.dealerNatural;
}

int Count(const RankCounts& x) {
  int n = 0;
  for (int r = 1; r <= RANKS; ++r) n += x[static_cast<std::size_t>(r)];
  return n;
}

// What an entry of the order deals.
enum class Role { UP, HOLE, FIRST, SECOND };
constexpr Role RoleOf(const OpeningCard& e) {
  if (e.faceDown) return Role::HOLE;
  if (e.hand == DEALER_HAND) return Role::UP;
  return e.number == 1 ? Role::FIRST : Role::SECOND;
}
static_assert(WellFormed(OPENING_DEAL), "the walk deals an up card, a hole card, the player's two");

// Where the hole card is: not dealt yet; dealt, every unseen card as likely to be it (no
// reshuffle since it was dealt); or dealt and tilted by a reshuffle after it.
enum class Hole { NOT_DEALT, EVEN, TILTED };

// A node of the walk: the entries dealt so far, and what the player knows of the rest.
struct Node {
  unsigned dealt = 0;  // the entries of the order dealt, a bit each
  int side = 0;
  // The unseen cards but this round's shown ones, by rank: the deck, the earlier face-down
  // cards, and the hole card once dealt.
  RankCounts x{};
  Hole hole = Hole::NOT_DEALT;
  // NOT_DEALT, EVEN: the chance of the deal so far. TILTED: the chance that the deal so far
  // came and the hole card is rank r is m * t[r] * x[r] (Context::PlayerDraws' tilt, by rank).
  double m = 1;
  std::array<double, RANKS + 1> t{};
  int up = 0, first = 0, second = 0;  // ranks, 0 until dealt
};

// The 52 cards, for the 52-card round's test below.
const RankCounts& AllCards() {
  static const RankCounts all = FreshDeck().unseen;
  return all;
}

class DealWalk {
 public:
  // fullDeck: the engine's 52-card round where best play on the engine's tables may use it.
  DealWalk(Context& c, const DealOrder& order, const RankCounts& earlierSeen, int earlierDown,
           bool shortcuts, const std::array<RoundValue, RANKS + 1>* fullDeck)
      : c_(c),
        order_(order),
        earlier_(earlierSeen),
        earlierDown_(earlierDown),
        shortcuts_(shortcuts),
        fullDeck_(shortcuts ? fullDeck : nullptr) {}

  void Walk(const Node& n, RoundValue& out) {
    if (n.dealt == ALL) {
      Leaf(n, out);
    } else if (shortcuts_ && n.side == 1 && n.hole != Hole::TILTED) {
      Settled(n, out);
    } else {
      Next(n, out);
    }
  }

 private:
  static constexpr unsigned ALL = (1u << std::tuple_size_v<DealOrder>)-1;

  // The first entry not dealt, its draw with its chance of a reshuffle: by the cards in the
  // deck (the earlier face-down cards and this round's hole card are out of it), none after one.
  void Next(const Node& n, RoundValue& out) {
    std::size_t i = 0;
    while ((n.dealt >> i & 1u) != 0) ++i;
    double p = 0;
    if (n.side == 0) {
      p = ReshuffleChance(Count(n.x) - (n.hole == Hole::NOT_DEALT ? 0 : 1) - earlierDown_);
    }
    if (p < 1) Deal(n, i, 1 - p, out);
    if (p > 0) Deal(Reshuffled(n), i, p, out);
  }

  // On a reshuffle the earlier cards come back; this round's cards, the hole card among them
  // once dealt, stay out.
  [[nodiscard]] Node Reshuffled(const Node& n) const {
    Node r = n;
    r.side = 1;
    for (int k = 1; k <= RANKS; ++k) {
      r.x[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(
          n.x[static_cast<std::size_t>(k)] + earlier_[static_cast<std::size_t>(k)]);
    }
    if (n.hole == Hole::NOT_DEALT) return r;
    // The hole card was dealt from the deck before: rank k keeps its weight there,
    // m t[k] x[k], which over the unseen cards now is the tilt t[k] x[k] / x'[k].
    if (n.hole == Hole::EVEN) {
      r.m = n.m / Count(n.x);
      r.t.fill(1);
      r.hole = Hole::TILTED;
    }
    for (int k = 1; k <= RANKS; ++k) {
      const auto K = static_cast<std::size_t>(k);
      r.t[K] = r.x[K] > 0 ? r.t[K] * n.x[K] / r.x[K] : 0;
    }
    return r;
  }

  // Entry i dealt from n.x, q the chance of its draw's branch (reshuffle or not).
  void Deal(const Node& n, std::size_t i, double q, RoundValue& out) {
    const Role role = RoleOf(order_[i]);
    Node d = n;
    d.dealt |= 1u << i;
    if (role == Role::HOLE) {
      d.m *= q;
      d.hole = Hole::EVEN;
      Walk(d, out);
      return;
    }
    // Given hole card k, a shown card comes from x - e_k: m t[k] x[k] (x[c] - [k = c]) / (|x| - 1)
    // is m x[c] / (|x| - 1) times t[k] (x - e_c)[k], the same tilt on the cards after it. An
    // even hole card is as likely any of x, and a shown card then any of x too.
    const int from = Count(n.x) - (n.hole == Hole::TILTED ? 1 : 0);
    if (from <= 0) return;
    for (int r = 1; r <= RANKS; ++r) {
      const auto R = static_cast<std::size_t>(r);
      if (n.x[R] == 0) continue;
      d.x = n.x;
      --d.x[R];
      d.m = n.m * (q * n.x[R] / from);
      (role == Role::UP ? d.up : role == Role::FIRST ? d.first : d.second) = r;
      Walk(d, out);
    }
  }

  // The four cards dealt: the deal's value by classes, the hole card's posterior as a tilt.
  void Leaf(const Node& n, RoundValue& out) {
    const Comp x = Classes(n.x);
    const int up = ClassOfRank(n.up);
    if (n.hole != Hole::TILTED) {
      Account(out, n.m, AfterDeal(c_, n.side, x, CheckTilt(1, false), up, n.first, n.second));
      return;
    }
    Vec w{};
    double total = 0;
    for (int r = 1; r <= RANKS; ++r) {
      const double wr = n.t[static_cast<std::size_t>(r)] * n.x[static_cast<std::size_t>(r)];
      w[ClassOfRank(r)] += wr;
      total += wr;
    }
    if (total <= 0) return;
    Vec tilt{};
    for (int k = 1; k <= CLASSES; ++k) tilt[k] = x[k] > 0 ? w[k] / x[k] : 0;
    Account(out, n.m * total, AfterDeal(c_, n.side, x, tilt, up, n.first, n.second));
  }

  // A node after a reshuffle, the hole card even or not dealt: no reshuffle is to come, so the
  // cards still to show come as a uniform order of x wherever the hole card falls among them
  // (dealing it changes neither x nor a chance), and the node's value rests on x and the cards
  // shown alone: worked out once per walk (a reshuffle on the up card and one on the hole card
  // meet here). With only the up card shown and every other card of the 52 unseen, it is the
  // engine's 52-card round.
  void Settled(const Node& n, RoundValue& out) {
    if (fullDeck_ != nullptr && n.up != 0 && n.first == 0 && n.second == 0) {
      RankCounts all = n.x;
      ++all[static_cast<std::size_t>(n.up)];
      if (all == AllCards()) {
        AddScaled(out, n.m, (*fullDeck_)[static_cast<std::size_t>(n.up)]);
        return;
      }
    }
    SettledKey key{};
    std::copy(n.x.begin(), n.x.end(), key.begin());
    key[RANKS + 1] = static_cast<std::uint8_t>(n.up);
    key[RANKS + 2] = static_cast<std::uint8_t>(n.first);
    key[RANKS + 3] = static_cast<std::uint8_t>(n.second);
    auto it = settled_.find(key);
    if (it == settled_.end()) {
      Node unit = n;
      unit.m = 1;
      RoundValue v;
      Next(unit, v);
      it = settled_.emplace(key, v).first;
    }
    AddScaled(out, n.m, it->second);
  }

  Context& c_;
  const DealOrder& order_;
  RankCounts earlier_;
  int earlierDown_;
  bool shortcuts_;
  const std::array<RoundValue, RANKS + 1>* fullDeck_;
  using SettledKey = std::array<std::uint8_t, RANKS + 4>;
  std::map<SettledKey, RoundValue> settled_;
};

// The round from all 52 cards after a reshuffle, for each up card: the same for every deck
// view, so worked out once (on the first query that needs it) and kept by the engine. After a
// reshuffle the cards come as a uniform order, so it holds for any order of the deal.
const std::array<RoundValue, RANKS + 1>& FullDeckByUp(Tables& tables) {
  if (!tables.fullDeckByUp) {
    std::array<RoundValue, RANKS + 1> t{};
    Context c = tables.MakeContext(FreshDeck(), true);
    DealWalk walk(c, OPENING_DEAL, RankCounts{}, 0, true, nullptr);
    std::size_t upEntry = 0;
    while (RoleOf(OPENING_DEAL[upEntry]) != Role::UP) ++upEntry;
    for (int u = 1; u <= RANKS; ++u) {
      Node n;
      n.dealt = 1u << upEntry;
      n.side = 1;
      n.x = AllCards();
      --n.x[static_cast<std::size_t>(u)];
      n.up = u;
      walk.Walk(n, t[static_cast<std::size_t>(u)]);
    }
    tables.fullDeckByUp = t;
  }
  return *tables.fullDeckByUp;
}

}  // namespace

RoundValue NextRound(Tables& tables, Context& c, const DeckView& deck) {
  return NextRound(tables, c, deck, OPENING_DEAL, true);
}

RoundValue NextRound(Tables& tables, Context& c, const DeckView& deck, const DealOrder& order,
                     bool shortcuts) {
  RankCounts full{};
  for (int r = 1; r <= RANKS; ++r) {
    full[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(
        deck.unseen[static_cast<std::size_t>(r)] + deck.earlierSeen[static_cast<std::size_t>(r)]);
  }
  // With best play on all 52 cards a reshuffle before a player card leads to the 52-card round;
  // on a fresh deck a reshuffle brings nothing back, so the whole round is as after one.
  const bool all52 =
      shortcuts && full == AllCards() && c.policy == nullptr && !c.exactSplit && c.memoise;
  DealWalk walk(c, order, deck.earlierSeen, c.earlierDown, shortcuts,
                all52 ? &FullDeckByUp(tables) : nullptr);
  Node root;
  root.x = deck.unseen;
  root.side = all52 && deck.unseen == full ? 1 : 0;
  RoundValue out;
  walk.Walk(root, out);
  return out;
}

}  // namespace dd::odds::detail
