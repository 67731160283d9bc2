#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "odds/context.hpp"
#include "rules/cards.hpp"
#include "rules/rules.hpp"

namespace dd::odds::detail {

bool Context::Holds(const Certificate& e, const Vec& t) const {
  for (std::uint32_t i = e.first; i < e.first + e.count; ++i) {
    if (Dot(t, checks[i]) < -CHECK_SLACK) return false;
  }
  return true;
}

// The U of a prompt s (side 1, one hand, no split to choose) under the best play for the tilt
// t; its differences are added to *into.
Vec Context::Certified(const State& s, const Vec& t, std::vector<Vec>* into) {
  Poll();
  State k = s;
  k.tilt = 0;
  const Key key = StateKey(k);
  if (const Certificate* e = certificates.Find(key)) {
    if (Holds(*e, t)) {
      const Certificate found = *e;
      if (into != nullptr) {
        into->insert(into->end(), checks.begin() + found.first,
                     checks.begin() + found.first + found.count);
      }
      return found.u;
    }
  }
  std::vector<Vec> mine;
  const Vec u = CertifiedBest(s, t, mine);
  std::sort(mine.begin(), mine.end());
  mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
  if (into != nullptr) into->insert(into->end(), mine.begin(), mine.end());
  // Room: the table and its differences start again together.
  if (checks.size() + mine.size() > checksLimit ||
      ((certificates.size() + 1) * 10 > certificates.Capacity() * 7 &&
       certificates.Bytes() * 2 > certificates.limit)) {
    certificates.Clear();
    checks.clear();
  }
  Certificate e;
  e.u = u;
  e.first = static_cast<std::uint32_t>(checks.size());
  e.count = static_cast<std::uint32_t>(mine.size());
  if (checks.size() + mine.size() > checks.capacity()) {
    // Grown by doubling, but never past the limit.
    checks.reserve(std::min(std::max(checks.capacity() * 2, checks.size() + mine.size() + 1024),
                            std::max(checksLimit, checks.size() + mine.size())));
  }
  checks.insert(checks.end(), mine.begin(), mine.end());
  if (Certificate* old = certificates.Find(key)) {
    *old = e;
  } else {
    certificates.Put(key, e);
  }
  return u;
}

// As BestOfHand, each choice as its U.
Vec Context::CertifiedBest(const State& s, const Vec& t, std::vector<Vec>& into) {
  // The other choices' U, or for a choice left out its upper bound.
  std::vector<Vec> others;
  Vec best = StandU(s, s.hand.total, 1);
  double bestValue = Dot(t, best);
  for (bool doubled : {false, true}) {
    if (doubled && !CanDouble(s.hand.cards)) continue;
    const Vec bound = UpperBoundU(s, doubled);
    if (Dot(t, bound) > bestValue) {
      const Vec u = CardToU(s, doubled, t, into);
      const double v = Dot(t, u);
      if (v > bestValue) {
        others.push_back(best);
        best = u;
        bestValue = v;
      } else {
        others.push_back(u);
      }
    } else {
      others.push_back(bound);
    }
  }
  for (const Vec& o : others) {
    Vec d{};
    bool needed = false;
    for (int r = 1; r <= CLASSES; ++r) {
      d[r] = best[r] - o[r];
      if (d[r] < 0) needed = true;
    }
    if (needed) into.push_back(d);
  }
  return best;
}

// A hand of `total` standing with `bet` wagers at s: the settlement, by hole class.
Vec Context::StandU(const State& s, int total, int bet) {
  const PerHole& each = PerHoleAt(s.x, s.up);
  std::array<double, 6> pays{};
  for (int k = 0; k < 5; ++k)
    pays[static_cast<std::size_t>(k)] = bet * Showdown(total, DEALER_STANDS_FROM + k);
  pays[5] = bet * Showdown(total, BLACKJACK + 1);
  Vec u{};
  for (int r = 1; r <= CLASSES; ++r) {
    double e = each[r].bust * pays[5];
    for (std::size_t k = 0; k < 5; ++k) e += each[r].total[k] * pays[k];
    u[r] = e;
  }
  return u;
}

// CardTo by hole class: no reshuffle comes after the one that tilted the hole card.
Vec Context::CardToU(const State& s, bool doubled, const Vec& t, std::vector<Vec>& into) {
  const int n = Sum(s.x);
  Vec u{};
  if (n <= 1) return u;
  const int bet = doubled ? 2 : 1;
  for (int c = 1; c <= CLASSES; ++c) {
    if (s.x[c] == 0) continue;
    State n2 = s;
    --n2.x[c];
    n2.hand = WithCard(s.hand, c);
    n2.canSplit = false;
    Vec sub{};
    switch (Judge(n2.hand, doubled)) {
      case Judged::Bust:
        for (int r = 1; r <= CLASSES; ++r) sub[r] = -bet * n2.x[r];
        break;
      case Judged::Stands:
        sub = StandU(n2, n2.hand.total, bet);
        break;
      case Judged::FiveCards:
        for (int r = 1; r <= CLASSES; ++r) sub[r] = FiveCardWin(1) * n2.x[r];
        break;
      case Judged::Prompt:
        sub = Certified(n2, t, &into);
        break;
    }
    u = Axpy(u, static_cast<double>(s.x[c]) / (n - 1), sub);
  }
  return u;
}

// UpperBound by hole class.
Vec Context::UpperBoundU(const State& s, bool doubled) const {
  const double bet = doubled ? 2 : 1;
  // A doubled hand stands on its card: it wins at most a showdown; a hit may go on to five.
  const double top =
      bet * (doubled ? Showdown(BLACKJACK, BLACKJACK + 1) : std::max(FiveCardWin(1), 1.0));
  const int n = Sum(s.x);
  Vec u{};
  if (n <= 1) return u;
  for (int c = 1; c <= CLASSES; ++c) {
    if (s.x[c] == 0) continue;
    Hand h = WithCard(s.hand, c);
    const double result = Judge(h, doubled) == Judged::Bust ? -bet : top;
    const double f = static_cast<double>(s.x[c]) / (n - 1) * result;
    for (int r = 1; r <= CLASSES; ++r) u[r] += f * (s.x[r] - (r == c ? 1 : 0));
  }
  return u;
}

}  // namespace dd::odds::detail
