#include <algorithm>
#include <cstddef>

#include "odds/context.hpp"
#include "odds/dealer_hands.hpp"
#include "odds/hole.hpp"
#include "rules/cards.hpp"
#include "rules/rules.hpp"

namespace dd::odds::detail {

// The dealer's hand of `total`/`soft` before the game's loop judges it, the cards d (the
// unseen less the known hole card) to draw from.
Dist Context::Dealer(int side, const Comp& d, int total, int soft) {
  if (side == 1 && post != nullptr) return post->Dealer(side, d, total, soft);
  if (const DealerMove end = DealerUntilCard(total, soft); end != DealerMove::Draw) {
    Dist out;
    if (end == DealerMove::Bust) {
      out.bust = 1;
    } else {
      out.total[static_cast<std::size_t>(total - DEALER_STANDS_FROM)] = 1;
    }
    return out;
  }
  const std::uint64_t key = DealerKey(d, side, total, soft);
  if (memoise) {
    if (const Dist* hit = dealer.Find(key)) return *hit;
  }
  Dist out;
  if (side == 1) {
    // No reshuffle comes after one: the rest of the play in one pass.
    out = DealerRestAt(d, total, soft);
  } else {
    // The draw as Draws makes it; after a reshuffle the hand draws on from the deck with the
    // earlier rounds' cards back, which is this same hand after a reshuffle.
    const int n = Sum(d);
    const double p = ReshuffleChance(n - earlierDown);
    if (p < 1 && n > 0) {
      for (int c = 1; c <= CLASSES; ++c) {
        if (d[c] == 0) continue;
        Comp d2 = d;
        --d2[c];
        AddTo(out, (1 - p) * d[c] / n, Dealer(0, d2, total + ValueOfClass(c), soft + (c == 1)));
      }
    }
    if (p > 0) {
      Comp b = d;
      for (int c = 1; c <= CLASSES; ++c) b[c] += earlier[c];
      AddTo(out, p, Dealer(1, b, total, soft));
    }
  }
  if (memoise) dealer.Put(key, out);
  return out;
}

// The dealer's totals from a hand that draws (total, soft) on d with no reshuffle to come.
Dist Context::DealerRestAt(const Comp& d, int total, int soft) {
  const DealerRest& rest = lists->Rest(total, soft);
  const Falling falling(d, rest.maxCount, rest.maxSize);
  const auto& ff = falling.ff;
  const auto& inv = falling.inv;
  std::array<double, 6> sum{};
  const std::size_t count = rest.size.size();
  for (std::size_t i = 0; i < count; ++i) {
    double q = inv[rest.size[i]] * rest.orders[i];
    for (std::uint32_t k = rest.first[i]; k < rest.first[i + 1]; ++k) q *= ff[rest.terms[k]];
    sum[rest.outcome[i]] += q;
  }
  Dist out;
  for (std::size_t i = 0; i < 5; ++i) out.total[i] = sum[i];
  out.bust = sum[5];
  return out;
}

// The dealer's totals at s for every hole card at once, each weighted by the hole card's
// weight: the sum over hole classes r of Weights(s)[r] times the dealer's totals with r in
// the hole. Kept for each X, side, up card and tilt.
Dist Context::DealerAt(const State& s) {
  if (s.side == 1 && post != nullptr) {
    if (s.tilt < CHECK_TILTS) return post->DealerAt(s);
    // A tilt of a reshuffle in the round: the dealer's totals for each hole card are kept
    // (in the shared tables, the same for every tilt) and weighted here, kept while the
    // tilt lasts (see TableFor).
    (void)TableFor(s);
    const std::uint64_t key = TiltedDealerKey(s.x, s.up);
    if (const Dist* hit = tiltedDealer.Find(key)) return *hit;
    const PerHole& each = post->PerHoleAt(s.x, s.up);
    const Vec& t = tilts[static_cast<std::size_t>(s.tilt)];
    Dist out;
    for (int r = 1; r <= CLASSES; ++r) {
      if (t[r] <= 0) continue;
      for (std::size_t i = 0; i < 5; ++i) out.total[i] += t[r] * each[r].total[i];
      out.bust += t[r] * each[r].bust;
    }
    tiltedDealer.Put(key, out);
    return out;
  }
  Key key;
  if (memoise) {
    key = DealerAtKey(s.x, s.side, s.tilt, s.up);
    if (const Dist* hit = dealerAt.Find(key)) return *hit;
  }
  const Vec& t = tilts[static_cast<std::size_t>(s.tilt)];
  Dist out;
  const int quiet = memoise ? QuietDraws(s.side, s.x, s.up) : 0;
  if (quiet >= lists->Hands(s.up).maxSize - 1 && s.tilt < CHECK_TILTS) {
    out = DealerPacked(s.x, s.up, s.tilt);
  } else if (quiet > 0) {
    out = DealerTilted(s.x, s.up, quiet, t);
  } else {
    for (int r = 1; r <= CLASSES; ++r) {
      const double w = t[r] * s.x[r];
      if (w <= 0) continue;
      Comp d = s.x;
      --d[r];
      const Dist dd =
          Dealer(s.side, d, ValueOfClass(s.up) + ValueOfClass(r), (s.up == 1) + (r == 1));
      for (std::size_t i = 0; i < 5; ++i) out.total[i] += w * dd.total[i];
      out.bust += w * dd.bust;
    }
  }
  if (memoise) dealerAt.Put(key, out);
  return out;
}

const Context::PerHole& Context::PerHoleAt(const Comp& x, int up) {
  const Key key = PerHoleKey(x, up);
  if (const PerHole* hit = perHole.Find(key)) return *hit;
  perHole.Put(key, DealerByHole(x, up));
  return *perHole.Find(key);
}

// How many of the dealer's draws at X no reshuffle can come on: all of them after a
// reshuffle (no second one comes in a round), else those with enough cards in the deck.
int Context::QuietDraws(int side, const Comp& x, int up) const {
  const int most = lists->Hands(up).maxSize - 1;
  if (side == 1) return most;
  const int inDeck = Sum(x) - 1 - earlierDown;
  int quiet = 0;
  while (quiet < most && ReshuffleChance(inDeck - quiet) == 0) ++quiet;
  return quiet;
}

// The dealer's hands at X: the hands the dealer ends within its first `quiet` draws (where
// no reshuffle can come) by one pass over the dealer's hands (see DealerHands), each told to
// ended(hand, chance of each of its orders times n), and those still drawing after them from
// where they are, told to drawing(start, the same for the start, the totals from there).
template <typename Ended, typename Drawing>
void Context::DealerHandsAt(const Comp& x, int up, int quiet, Ended&& ended, Drawing&& drawing) {
  const DealerHands& hands = lists->Hands(up);
  const Falling falling(x, hands);
  // The hole card's count is in the falling product and the draws after it come from n - 1
  // cards: hence the factor n, which makes the sum over hole classes of weight times totals.
  for (const DealerHand& h : hands.hands) {
    if (h.size - 1 > quiet) continue;
    const double p = falling.Of(h);
    if (p != 0) ended(h, p);
  }
  if (quiet >= hands.maxSize - 1) return;
  for (const DealerStart& st : hands.starts[static_cast<std::size_t>(quiet)]) {
    const double p = falling.Of(st) * st.orders;
    if (p == 0) continue;
    Comp d = x;
    for (std::size_t j = 0; j < st.distinct; ++j) d[st.cls[j]] -= st.count[j];
    drawing(st, p, Dealer(0, d, st.total, st.softAces));
  }
}

void Context::AddTo(Dist& d, int outcome, double q) {
  if (outcome == 5) {
    d.bust += q;
  } else {
    d.total[static_cast<std::size_t>(outcome)] += q;
  }
}

void Context::AddTo(Dist& d, double q, const Dist& sub) {
  for (std::size_t i = 0; i < 5; ++i) d.total[i] += q * sub.total[i];
  d.bust += q * sub.bust;
}

// For each hole class r, its count in X times the dealer's totals with r in the hole, where
// no reshuffle can come in the dealer's draws: one pass over the packed hands.
Context::PerHole Context::DealerByHole(const Comp& x, int up) {
  const PackedDealer& packed = lists->Packed(up);
  const Falling falling(x, lists->Hands(up));
  const auto& ff = falling.ff;
  const auto& inv = falling.inv;
  const int n = falling.n;
  std::array<double, (CLASSES + 1) * 6> sum{};  // by hole class and outcome
  const std::size_t count = packed.size.size();
  for (std::size_t i = 0; i < count; ++i) {
    double p = inv[packed.size[i]];
    for (std::uint32_t k = packed.first[i]; k < packed.first[i + 1]; ++k) p *= ff[packed.terms[k]];
    if (p == 0) continue;
    const std::size_t o = packed.outcome[i];
    for (std::uint32_t k = packed.first[i]; k < packed.first[i + 1]; ++k)
      sum[(packed.terms[k] >> 5) * 6u + o] += p * packed.holeOrders[k];
  }
  PerHole out{};
  for (int r = 1; r <= CLASSES; ++r) {
    const std::size_t at = static_cast<std::size_t>(r) * 6u;
    for (std::size_t i = 0; i < 5; ++i) out[r].total[i] = sum[at + i] * n;
    out[r].bust = sum[at + 5] * n;
  }
  return out;
}

// The same for a check's tilt with no reshuffle in reach, from the packed hands.
Dist Context::DealerPacked(const Comp& x, int up, int tilt) {
  const PackedDealer& packed = lists->Packed(up);
  const Falling falling(x, lists->Hands(up));
  const auto& ff = falling.ff;
  const auto& inv = falling.inv;
  const int n = falling.n;
  const std::vector<double>& orders = packed.orders[static_cast<std::size_t>(tilt)];
  std::array<double, 6> sum{};
  const std::size_t count = packed.size.size();
  for (std::size_t i = 0; i < count; ++i) {
    double p = inv[packed.size[i]] * orders[i];
    for (std::uint32_t k = packed.first[i]; k < packed.first[i + 1]; ++k) p *= ff[packed.terms[k]];
    sum[packed.outcome[i]] += p;
  }
  Dist out;
  for (std::size_t i = 0; i < 5; ++i) out.total[i] = sum[i] * n;
  out.bust = sum[5] * n;
  return out;
}

// The same summed over hole classes, each with its tilt.
Dist Context::DealerTilted(const Comp& x, int up, int quiet, const Vec& t) {
  Dist out;
  DealerHandsAt(
      x, up, quiet,
      [&](const DealerHand& h, double p) {
        double orders = 0;
        for (int j = 0; j < h.distinct; ++j) {
          orders += t[h.cls[static_cast<std::size_t>(j)]] * h.orders[static_cast<std::size_t>(j)];
        }
        AddTo(out, h.outcome, p * orders);
      },
      [&](const DealerStart& st, double p, const Dist& sub) { AddTo(out, p * t[st.hole], sub); });
  return out;
}

}  // namespace dd::odds::detail
