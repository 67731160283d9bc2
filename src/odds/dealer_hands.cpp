/*
 * Plays the dealer's hand out on card classes alone, without regard to how many cards are left,
 * and groups the endings by the multiset of cards taken, counting the orders that lead to each.
 * The deck comes in later, when Falling turns those counts into chances for a given X. DealerLists
 * builds a list on first request and then keeps it, so the references it returns hold as long as
 * the object does. Packed flattens what Hands lists, while Rest starts from a hand already under
 * way.
 */
#include "odds/dealer_hands.hpp"

#include <algorithm>
#include <cassert>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "odds/hand.hpp"
#include "odds/hole.hpp"
#include "rules/cards.hpp"
#include "rules/rules.hpp"

namespace dd::odds::detail {
namespace {

// The classes of a packed set of cards (see Pack) into a hand's class and count lists.
template <typename H>
void Unpack(std::uint64_t packed, H& h) {
  // The lowest five bits hold the count of class CLASSES, so the lists come out from the highest
  // class down. h must start empty, since distinct and size are added to.
  for (int c = CLASSES; c >= 1; --c) {
    const int k = static_cast<int>(packed & 31u);
    packed >>= 5;
    if (k == 0) continue;
    h.cls[h.distinct] = static_cast<std::uint8_t>(c);
    h.count[h.distinct] = static_cast<std::uint8_t>(k);
    ++h.distinct;
    h.size = static_cast<std::uint8_t>(h.size + k);
  }
}

DealerHands EnumerateDealer(int up) {
  std::map<std::pair<std::uint64_t, int>, std::array<double, CLASSES + 1>> found;
  // The hole class stays in the key because DealerTilted weights each start by it.
  std::map<std::tuple<int, std::uint64_t, int, int, int>, double> drawing;
  Comp held{};
  // The rules' dealer move, as in Context::Dealer.
  std::function<void(int, int, int)> walk = [&](int total, int soft, int hole) {
    const DealerMove end = DealerUntilCard(total, soft);
    if (end != DealerMove::Draw) {
      // Each ending adds one order under its hole card. With a 6 up, 10 in the hole then a 5, and
      // 5 in the hole then a 10, both make 21 and share one entry, with 1 under each class.
      found[{Pack(held), DealerOutcomeOf(end, total)}][static_cast<std::size_t>(hole)] += 1;
      return;
    }
    // A hand that draws is recorded as well as walked on, so that DealerHandsAt can stop after the
    // quiet draws and go on from here. The hole card is no draw, hence the minus one.
    drawing[{Sum(held) - 1, Pack(held), total, soft, hole}] += 1;
    for (int c = 1; c <= CLASSES; ++c) {
      ++held[c];
      walk(total + ValueOfClass(c), soft + (c == 1), hole);
      --held[c];
    }
  };
  for (int hole = 1; hole <= CLASSES; ++hole) {
    // The up card counts in the total but not in held, as the falling products run over the unseen
    // cards only.
    ++held[hole];
    walk(ValueOfClass(up) + ValueOfClass(hole), (up == 1) + (hole == 1), hole);
    --held[hole];
  }
  DealerHands out;
  for (const auto& [key, orders] : found) {
    DealerHand h;
    h.outcome = static_cast<std::uint8_t>(key.second);
    Unpack(key.first, h);
    for (std::size_t j = 0; j < h.distinct; ++j) {
      // This can be 0: with a 7 up, 2 then 10 ends on 19, but a 10 in the hole stands at once on
      // 17, so that hand has no order with the 10 as hole card.
      h.orders[j] = orders[h.cls[j]];
      // Falling fills its tables only up to these maxima; a count beyond them would read as zero
      // and drop the hand.
      out.maxCount[h.cls[j]] = std::max(out.maxCount[h.cls[j]], static_cast<int>(h.count[j]));
    }
    out.maxSize = std::max(out.maxSize, static_cast<int>(h.size));
    out.hands.push_back(h);
  }
  // A hand that still draws is shorter than the longest final hand, so its number of draws is a
  // valid index here.
  out.starts.resize(static_cast<std::size_t>(out.maxSize));
  for (const auto& [key, orders] : drawing) {
    const auto& [drawn, packedHeld, total, soft, hole] = key;
    DealerStart d;
    d.hole = static_cast<std::uint8_t>(hole);
    d.total = total;
    d.softAces = soft;
    d.orders = orders;
    Unpack(packedHeld, d);
    out.starts[static_cast<std::size_t>(drawn)].push_back(d);
  }
  return out;
}

std::unique_ptr<std::array<DealerHands, CLASSES + 1>> AllDealerHands() {
  auto t = std::make_unique<std::array<DealerHands, CLASSES + 1>>();
  for (int u = 1; u <= CLASSES; ++u) (*t)[static_cast<std::size_t>(u)] = EnumerateDealer(u);
  return t;
}

}  // namespace

const DealerHands& DealerLists::Hands(int up) {
  if (!hands_) hands_ = AllDealerHands();
  return (*hands_)[static_cast<std::size_t>(up)];
}

const PackedDealer& DealerLists::Packed(int up) {
  if (!packed_) {
    // The check's tilts in the order every context numbers them (see Bare).
    std::vector<Vec> checks;
    for (int u = 1; u <= CLASSES; ++u) {
      for (bool ruledOut : {false, true}) {
        const Vec t = CheckTilt(u, ruledOut);
        // A tilt's place in this list is the index DealerPacked looks its orders up by, so the
        // loop order matters.
        if (std::find(checks.begin(), checks.end(), t) == checks.end()) checks.push_back(t);
      }
    }
    assert(static_cast<int>(checks.size()) == CHECK_TILTS);
    auto packed = std::make_unique<std::array<PackedDealer, CLASSES + 1>>();
    for (int u = 1; u <= CLASSES; ++u) {
      PackedDealer& p = (*packed)[static_cast<std::size_t>(u)];
      for (const DealerHand& h : Hands(u).hands) {
        p.first.push_back(static_cast<std::uint32_t>(p.terms.size()));
        p.size.push_back(h.size);
        p.outcome.push_back(h.outcome);
        for (std::size_t t = 0; t < checks.size(); ++t) {
          double orders = 0;
          for (int j = 0; j < h.distinct; ++j) {
            orders += checks[t][h.cls[static_cast<std::size_t>(j)]] *
                      h.orders[static_cast<std::size_t>(j)];
          }
          p.orders[t].push_back(orders);
        }
        for (int j = 0; j < h.distinct; ++j) {
          // Class 10 held twice gives 322, which indexes Falling's ff directly; DealerByHole gets
          // the class back by shifting right five bits.
          p.terms.push_back(static_cast<std::uint16_t>(h.cls[static_cast<std::size_t>(j)] * 32 +
                                                       h.count[static_cast<std::size_t>(j)]));
          p.holeOrders.push_back(h.orders[static_cast<std::size_t>(j)]);
        }
      }
      // The closing entry gives the last hand an end, as first[i + 1] is read for every hand.
      p.first.push_back(static_cast<std::uint32_t>(p.terms.size()));
    }
    packed_ = std::move(packed);
  }
  return (*packed_)[static_cast<std::size_t>(up)];
}

const DealerRest& DealerLists::Rest(int total, int soft) {
  assert(total >= 0 && total < REST_TOTALS && soft >= 0 && soft < REST_SOFTS);
  std::unique_ptr<DealerRest>& slot = rest_[static_cast<std::size_t>(total * REST_SOFTS + soft)];
  if (slot) return *slot;
  std::map<std::pair<std::uint64_t, int>, double> found;
  Comp held{};
  // The rules' dealer move, as in Context::Dealer, from a hand that draws.
  std::function<void(int, int)> walk = [&](int t, int s) {
    const DealerMove end = DealerUntilCard(t, s);
    if (end != DealerMove::Draw) {
      // Only the cards drawn from here on are in held. From a hard 12, 2 then 3 and 3 then 2 both
      // end on 17, giving one entry with 2 orders.
      found[{Pack(held), DealerOutcomeOf(end, t)}] += 1;
      return;
    }
    for (int c = 1; c <= CLASSES; ++c) {
      ++held[c];
      walk(t + ValueOfClass(c), s + (c == 1));
      --held[c];
    }
  };
  // The starting hand must still draw: a finished one would give an entry of size 0, whose inverse
  // product in Falling is 0. Context::Dealer settles finished hands before it gets here.
  walk(total, soft);
  auto rest = std::make_unique<DealerRest>();
  for (const auto& [key, orders] : found) {
    rest->first.push_back(static_cast<std::uint32_t>(rest->terms.size()));
    rest->outcome.push_back(static_cast<std::uint8_t>(key.second));
    rest->orders.push_back(orders);
    std::uint64_t packed = key.first;
    int size = 0;
    for (int c = CLASSES; c >= 1; --c) {
      const int k = static_cast<int>(packed & 31u);
      packed >>= 5;
      if (k == 0) continue;
      rest->terms.push_back(static_cast<std::uint16_t>(c * 32 + k));
      rest->maxCount[c] = std::max(rest->maxCount[c], k);
      size += k;
    }
    rest->size.push_back(static_cast<std::uint8_t>(size));
    rest->maxSize = std::max(rest->maxSize, size);
  }
  rest->first.push_back(static_cast<std::uint32_t>(rest->terms.size()));
  slot = std::move(rest);
  return *slot;
}

}  // namespace dd::odds::detail
