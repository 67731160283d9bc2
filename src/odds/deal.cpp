#include "odds/deal.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "odds/hole.hpp"
#include "rules/cards.hpp"
#include "rules/hand.hpp"
#include "rules/opening.hpp"
#include "rules/rules.hpp"

namespace dd::odds::detail {
namespace {

static_assert(ClassOfRank(ACE) == ACE, "an ace's class is passed where the rules take a rank");

// The place of a card in the rules' opening deal, from 0.
constexpr int DrawOf(int hand, int number) {
  for (std::size_t i = 0; i < OPENING_DEAL.size(); ++i) {
    if (OPENING_DEAL[i].hand == hand && OPENING_DEAL[i].number == number) {
      return static_cast<int>(i);
    }
  }
  return -1;
}
constexpr int UP_DRAW = DrawOf(DEALER_HAND, DEALER_UP_CARD);
constexpr int HOLE_DRAW = DrawOf(DEALER_HAND, HOLE_CARD);
constexpr int FIRST_PLAYER_DRAW = DrawOf(MAIN_HAND, 1);
constexpr int SECOND_PLAYER_DRAW = DrawOf(MAIN_HAND, 2);
// The sums over the deal below (which card a reshuffle falls on, and what comes back) follow
// the rules' order: a change of that order fails here, not in a figure.
static_assert(
    UP_DRAW == 0 && HOLE_DRAW == 1 && FIRST_PLAYER_DRAW == 2 && SECOND_PLAYER_DRAW == 3,
    "the opening deal's sums are written for the up card, the hole card, the player's two");
static_assert(OpeningCardsOf(DEALER_HAND) == 2 && OpeningCardsOf(MAIN_HAND) == 2);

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
// The up card and the player's two cards drawn from `base` with the hole card unseen among
// them: by symmetry they are the first three of a uniform order of base.
void Exchangeable(Context& c, RoundValue& out, double weight, int side, const RankCounts& base,
                  int fixedUp) {
  const Vec ones = CheckTilt(1, false);
  int n = 0;
  for (int r = 1; r <= RANKS; ++r) n += base[static_cast<std::size_t>(r)];
  RankCounts b = base;
  for (int u = 1; u <= RANKS; ++u) {
    double pu = 1;
    if (fixedUp == 0) {
      if (b[static_cast<std::size_t>(u)] == 0) continue;
      pu = static_cast<double>(b[static_cast<std::size_t>(u)]) / n;
      --b[static_cast<std::size_t>(u)];
    } else if (u != fixedUp) {
      continue;
    }
    const int m = fixedUp == 0 ? n - 1 : n;
    for (int a = 1; a <= RANKS; ++a) {
      if (b[static_cast<std::size_t>(a)] == 0) continue;
      const double pa = static_cast<double>(b[static_cast<std::size_t>(a)]) / m;
      --b[static_cast<std::size_t>(a)];
      for (int bb = 1; bb <= RANKS; ++bb) {
        if (b[static_cast<std::size_t>(bb)] == 0) continue;
        const double pb = static_cast<double>(b[static_cast<std::size_t>(bb)]) / (m - 1);
        --b[static_cast<std::size_t>(bb)];
        Account(out, weight * pu * pa * pb,
                AfterDeal(c, side, Classes(b), ones, ClassOfRank(u), a, bb));
        ++b[static_cast<std::size_t>(bb)];
      }
      ++b[static_cast<std::size_t>(a)];
    }
    if (fixedUp == 0) ++b[static_cast<std::size_t>(u)];
  }
}

// The round from all 52 cards after a reshuffle, for each up card: the same for every deck
// view, so worked out once (on the first query that needs it) and kept by the engine.
const std::array<RoundValue, RANKS + 1>& FullDeckByUp(Tables& tables) {
  if (!tables.fullDeckByUp) {
    std::array<RoundValue, RANKS + 1> t{};
    const DeckView fresh = FreshDeck();
    Context c = tables.MakeContext(fresh, true);
    for (int u = 1; u <= RANKS; ++u) {
      RankCounts base = fresh.unseen;
      --base[static_cast<std::size_t>(u)];
      Exchangeable(c, t[static_cast<std::size_t>(u)], 1, 1, base, u);
    }
    tables.fullDeckByUp = t;
  }
  return *tables.fullDeckByUp;
}
void AddScaled(RoundValue& out, double p, const RoundValue& v) {
  out.best += p * v.best;
  out.playerNatural += p * v.playerNatural;
  out.dealerNatural += p * v.dealerNatural;
}

// A reshuffle on a player card of the deal, the hole card already out: it was dealt from the old
// deck, and keeps that deck's posterior. p: the reshuffle chances of the deal's four draws.
void ReshuffleOnAPlayerCard(Context& c, RoundValue& out, const RankCounts& u0,
                            const RankCounts& full, int n0, const std::array<double, 4>& p) {
  const double p0 = p[UP_DRAW], p1 = p[HOLE_DRAW], p2 = p[FIRST_PLAYER_DRAW],
               p3 = p[SECOND_PLAYER_DRAW];
  const auto account = [&](double q, const DealValue& d) { Account(out, q, d); };
  // before: the player cards dealt before the reshuffle (0 or 1).
  for (int before = 0; before <= 1; ++before) {
    const double pr = before == 0 ? (1 - p0) * (1 - p1) * p2 : (1 - p0) * (1 - p1) * (1 - p2) * p3;
    if (pr <= 0) continue;
    RankCounts b = u0;
    int n = n0;
    for (int u = 1; u <= RANKS; ++u) {
      if (b[static_cast<std::size_t>(u)] == 0) continue;
      const double pu = static_cast<double>(b[static_cast<std::size_t>(u)]) / n;
      --b[static_cast<std::size_t>(u)];
      for (int a = 1; a <= RANKS; ++a) {
        // a: the player's first card, from the old deck when before == 1.
        double pa = 1;
        if (before == 1) {
          if (b[static_cast<std::size_t>(a)] == 0) continue;
          pa = static_cast<double>(b[static_cast<std::size_t>(a)]) / (n - 1);
          --b[static_cast<std::size_t>(a)];
        } else if (a != 1) {
          break;  // one pass: the first card is drawn after the reshuffle below
        }
        // The old deck the hole card came from (the hole among b), and the deck after: all
        // cards but the round's seen ones.
        RankCounts f = full;
        --f[static_cast<std::size_t>(u)];
        if (before == 1) --f[static_cast<std::size_t>(a)];
        int nf = 0, nb = 0;
        for (int r = 1; r <= RANKS; ++r) {
          nf += f[static_cast<std::size_t>(r)];
          nb += b[static_cast<std::size_t>(r)];
        }
        // Enumerate the hole's rank and the cards after the reshuffle.
        for (int c1 = 1; c1 <= RANKS; ++c1) {
          for (int c2 = 1; c2 <= RANKS; ++c2) {
            if (before == 1 && c1 != 1) break;
            const int first = before == 1 ? a : c1;
            const int second = c2;
            // Joint over the hole rank h: P(h) from b, then the post cards from f - h.
            Vec post{};
            double total = 0;
            for (int h = 1; h <= RANKS; ++h) {
              if (b[static_cast<std::size_t>(h)] == 0) continue;
              RankCounts g = f;
              --g[static_cast<std::size_t>(h)];
              double q = static_cast<double>(b[static_cast<std::size_t>(h)]) / nb;
              int ng = nf - 1;
              if (before == 0) {
                if (g[static_cast<std::size_t>(first)] == 0) continue;
                q *= static_cast<double>(g[static_cast<std::size_t>(first)]) / ng;
                --g[static_cast<std::size_t>(first)];
                --ng;
              }
              if (g[static_cast<std::size_t>(second)] == 0) continue;
              q *= static_cast<double>(g[static_cast<std::size_t>(second)]) / ng;
              post[ClassOfRank(h)] += q;
              total += q;
            }
            if (total <= 0) continue;
            RankCounts x = f;
            if (before == 0) --x[static_cast<std::size_t>(first)];
            --x[static_cast<std::size_t>(second)];
            const Comp xc = Classes(x);
            Vec tilt{};
            for (int r = 1; r <= CLASSES; ++r) tilt[r] = xc[r] > 0 ? post[r] / total / xc[r] : 0;
            account(pr * pu * pa * total, AfterDeal(c, 1, xc, tilt, ClassOfRank(u), first, second));
          }
        }
        if (before == 1) ++b[static_cast<std::size_t>(a)];
      }
      ++b[static_cast<std::size_t>(u)];
    }
  }
}

}  // namespace

RoundValue NextRound(Tables& tables, Context& c, const DeckView& deck) {
  RoundValue out;
  const RankCounts& u0 = deck.unseen;
  int n0 = 0;
  for (int r = 1; r <= RANKS; ++r) n0 += u0[static_cast<std::size_t>(r)];
  const int k0 = n0 - c.earlierDown;
  // The reshuffle chance of each of the deal's draws, in the rules' order.
  std::array<double, OPENING_DEAL.size()> p{};
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = ReshuffleChance(k0 - static_cast<int>(i));
  const double p0 = p[UP_DRAW], p1 = p[HOLE_DRAW];
  RankCounts full{};
  for (int r = 1; r <= RANKS; ++r) {
    full[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(
        u0[static_cast<std::size_t>(r)] + deck.earlierSeen[static_cast<std::size_t>(r)]);
  }
  const auto exchangeable = [&](double weight, int side, const RankCounts& base, int fixedUp) {
    Exchangeable(c, out, weight, side, base, fixedUp);
  };
  // After a reshuffle in the deal every card but the up card is back: with best play on all
  // 52 cards that is the table above. A fresh deck is that table too (nothing to come back).
  const bool all52 =
      full == FreshDeck().unseen && c.policy == nullptr && !c.exactSplit && c.memoise;
  const bool fresh = all52 && u0 == full;
  // No reshuffle in the deal.
  double none = 1;
  for (const double q : p) none *= 1 - q;
  if (none > 0 && !fresh) exchangeable(none, 0, u0, 0);
  // A reshuffle on the up card (all cards back), or on the hole card (all but the up card).
  const double onUp = fresh ? 1 : p0;
  // The chance of each unseen card as the up card with the reshuffle on the hole card; none
  // where every card is out (the up card's draw reshuffles for sure).
  const double onHole = fresh || n0 == 0 ? 0 : (1 - p0) * p1 / n0;
  for (int u = 1; u <= RANKS; ++u) {
    const double pu = onUp * full[static_cast<std::size_t>(u)] / DECK_SIZE +
                      onHole * u0[static_cast<std::size_t>(u)];
    if (pu <= 0) continue;
    if (all52) {
      AddScaled(out, pu, FullDeckByUp(tables)[static_cast<std::size_t>(u)]);
      continue;
    }
    RankCounts f = full;
    if (f[static_cast<std::size_t>(u)] == 0) continue;
    --f[static_cast<std::size_t>(u)];
    int nf = 0;
    for (int r = 1; r <= RANKS; ++r) nf += full[static_cast<std::size_t>(r)];
    // With the up card fixed its own chance is in pu: by the full deck's count on the up card
    // branch, by the old deck's on the hole card branch.
    exchangeable(
        onUp * full[static_cast<std::size_t>(u)] / nf + onHole * u0[static_cast<std::size_t>(u)], 1,
        f, u);
  }
  if (fresh) return out;
  ReshuffleOnAPlayerCard(c, out, u0, full, n0, p);
  return out;
}

}  // namespace dd::odds::detail
