#pragma once
// The dealer's play enumerated once, as lists of final hands, so that the dealer's totals on a
// set of cards with no reshuffle in reach are one pass of falling products (see README.md).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "odds/classes.hpp"
#include "odds/hole.hpp"

namespace dd::odds::detail {

// The dealer's play from an up card as a list of final hands: every multiset of cards the dealer
// can end with (the hole card among them), its final total, and for each of its classes how many
// orders of it the dealer plays with that class as the hole card. With d cards of each class
// unseen (n in all), the chance of one order is the falling product of the counts over the
// falling product of n, the same for every order of a multiset; so where no reshuffle can come
// in the dealer's draws, the dealer's totals for every hole card at once are one pass over the
// list instead of a walk of the dealer's tree.
struct DealerHand {
  std::array<std::uint8_t, CLASSES> cls{};    // the classes in the hand
  std::array<std::uint8_t, CLASSES> count{};  // how many of each
  std::array<double, CLASSES> orders{};       // orders with that class as the hole card
  std::uint8_t distinct = 0;
  std::uint8_t size = 0;     // cards, the hole card included
  std::uint8_t outcome = 0;  // 0 to 4: 17 to 21; 5: a bust
};
// The cards of a dealer's hand that still draws after `size - 1` cards (the hole card among
// them, one class in `hole`), its total, and the orders of it the dealer plays.
struct DealerStart {
  std::array<std::uint8_t, CLASSES> cls{};
  std::array<std::uint8_t, CLASSES> count{};
  std::uint8_t distinct = 0;
  std::uint8_t size = 0;
  std::uint8_t hole = 0;
  int total = 0, softAces = 0;
  double orders = 0;
};
struct DealerHands {
  std::vector<DealerHand> hands;
  // By the number of cards drawn after the hole card: the hands that still draw.
  std::vector<std::vector<DealerStart>> starts;
  int maxSize = 0;
  std::array<int, CLASSES + 1> maxCount{};
};

// The dealer's hands of an up card packed for the commonest pass: no reshuffle in reach and
// the hole card's tilt the check's alone, each hand's orders already weighted by that tilt.
struct PackedDealer {
  std::vector<std::uint16_t> terms;  // for each class in a hand: class * 32 + its count
  std::vector<std::uint32_t> first;  // hand i's terms are first[i] to first[i + 1]
  std::vector<std::uint8_t> size, outcome;
  std::array<std::vector<double>, CHECK_TILTS> orders;  // by the check's tilt
  std::vector<double> holeOrders;  // for each term: the hand's orders with its class in the hole
};

// For a pass over the dealer's hands at X: the falling products of each class's count,
// ff[c * 32 + k] = X[c] (X[c] - 1) ... (X[c] - k + 1), and the inverse falling products of the
// n cards, inv[k] = 1 / (n (n - 1) ... (n - k + 1)).
struct Falling {
  std::array<double, (CLASSES + 1) * 32> ff{};
  std::array<double, 32> inv{};
  int n = 0;
  // Up to maxCount of each class and maxSize cards in all.
  Falling(const Comp& x, const std::array<int, CLASSES + 1>& maxCount, int maxSize) : n(Sum(x)) {
    for (int c = 1; c <= CLASSES; ++c) {
      double f = 1;
      ff[static_cast<std::size_t>(c * 32)] = 1;
      for (int k = 1; k <= maxCount[c]; ++k) {
        f *= std::max(0, x[c] - (k - 1));
        ff[static_cast<std::size_t>(c * 32 + k)] = f;
      }
    }
    double f = 1;
    for (int k = 1; k <= maxSize && k <= n; ++k) {
      f *= n - (k - 1);
      inv[static_cast<std::size_t>(k)] = 1 / f;
    }
  }
  Falling(const Comp& x, const DealerHands& hands) : Falling(x, hands.maxCount, hands.maxSize) {}
  // The chance of one order of the cards cls/count (size in all), times n.
  template <typename H>
  [[nodiscard]] double Of(const H& h) const {
    double p = inv[h.size] * n;
    for (std::size_t j = 0; j < h.distinct; ++j) p *= ff[h.cls[j] * 32u + h.count[j]];
    return p;
  }
};

// The rest of the dealer's play from a hand that still draws, as a list like DealerHands: every
// multiset of cards the dealer can draw from there to the end, its outcome, and how many orders
// of it the dealer plays. After a reshuffle no draw can reshuffle again, so with d cards of each
// class in the deck (n in all) the dealer's totals from there are one pass over the list (the
// chance of one order is the falling product of the counts over the falling product of n).
struct DealerRest {
  std::vector<std::uint16_t> terms;  // for each class drawn: class * 32 + its count
  std::vector<std::uint32_t> first;  // entry i's terms are first[i] to first[i + 1]
  std::vector<std::uint8_t> size, outcome;
  std::vector<double> orders;
  std::array<int, CLASSES + 1> maxCount{};
  int maxSize = 0;
};

// The lists of one engine, each made when first asked for and kept while the engine lasts.
class DealerLists {
 public:
  // The dealer's final hands from an up card (all ten up cards are made at once).
  const DealerHands& Hands(int up);
  // The same packed for the check's tilts.
  const PackedDealer& Packed(int up);
  // The rest of the dealer's play from a hand that draws.
  const DealerRest& Rest(int total, int soft);

 private:
  // Drawing hands have a total below 32 and at most a few soft aces.
  static constexpr int REST_TOTALS = 32;
  static constexpr int REST_SOFTS = 4;
  std::unique_ptr<std::array<DealerHands, CLASSES + 1>> hands_;
  std::unique_ptr<std::array<PackedDealer, CLASSES + 1>> packed_;
  std::array<std::unique_ptr<DealerRest>, REST_TOTALS * REST_SOFTS> rest_{};
};

}  // namespace dd::odds::detail
