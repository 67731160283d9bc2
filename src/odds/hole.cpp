#include "odds/hole.hpp"

#include <cstddef>

#include "rules/cards.hpp"
#include "rules/hand.hpp"
#include "rules/rules.hpp"

namespace dd::odds::detail {

// The dealer's two cards with the up card `up` and the hole card `hole` (classes).
bool DealerNatural(int up, int hole) {
  // A class counts as the rank of its value (the ace's class is the ace).
  return IsNaturalPair(up, hole);
}

Vec CheckTilt(int up, bool ruledOut) {
  Vec t{};
  for (int r = 1; r <= CLASSES; ++r) t[r] = ruledOut && DealerNatural(up, r) ? 0.0 : 1.0;
  return t;
}

Vec HoleTiltOf(const DeckView& deck) {
  Vec weight{}, count{};
  for (int r = 1; r <= RANKS; ++r) {
    const auto i = static_cast<std::size_t>(r);
    weight[ClassOfRank(r)] += deck.holeTilt[i] * deck.unseen[i];
    count[ClassOfRank(r)] += deck.unseen[i];
  }
  Vec t{};
  for (int c = 1; c <= CLASSES; ++c) t[c] = count[c] > 0 ? weight[c] / count[c] : 1;
  return t;
}

}  // namespace dd::odds::detail
