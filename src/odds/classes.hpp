#pragma once
// The engine's view of cards: ten value classes (the ace, 2 to 9, every ten-value rank), a set of
// unseen cards as its count of each class, and that set packed into the low bits of a key.
#include <array>
#include <cstdint>

#include "base/state.hpp"
#include "odds/odds.hpp"
#include "rules/cards.hpp"

namespace dd::odds::detail {

// The rules' value classes (rules/cards.hpp), by count. Index 0 unused.
using dd::CLASSES;
using dd::ClassOfRank;
using dd::ValueOfClass;
using Comp = std::array<int, CLASSES + 1>;
// One number per hole-card class: the value of a subtree given the hole card is of that class.
using Vec = std::array<double, CLASSES + 1>;

// A reshuffle less likely than this is not followed (see odds.hpp).
inline constexpr double NEGLIGIBLE = 1e-12;

inline int Sum(const Comp& c) {
  int n = 0;
  for (int k = 1; k <= CLASSES; ++k) n += c[k];
  return n;
}
inline Comp Classes(const RankCounts& r) {
  Comp c{};
  for (int k = 1; k <= RANKS; ++k) c[ClassOfRank(k)] += r[k];
  return c;
}

// A packed set of cards: each class's count in CLASS_BITS, the ace's highest, the tens' lowest.
// The most of one class is the sixteen tens of a deck.
inline constexpr int CLASS_BITS = 5;
inline constexpr int MOST_OF_A_CLASS = DECK_SIZE / RANKS * (RANKS - 9);
inline constexpr int COMP_BITS = CLASSES * CLASS_BITS;
static_assert(MOST_OF_A_CLASS < (1 << CLASS_BITS));
static_assert(COMP_BITS <= 64);
inline std::uint64_t Pack(const Comp& c) {
  std::uint64_t k = 0;
  for (int cls = 1; cls <= CLASSES; ++cls) {
    k = (k << CLASS_BITS) | static_cast<std::uint64_t>(c[cls]);
  }
  return k;
}

// The dealer's two cards with the up card `up` and the hole card `hole` (classes).
bool DealerNatural(int up, int hole);

}  // namespace dd::odds::detail
