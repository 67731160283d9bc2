/*
 * Works out the reshuffle chance for each deck size once, at static initialisation, so that a
 * lookup during a walk costs no call to pow.
 */
#include "odds/draws.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "odds/classes.hpp"
#include "rules/cards.hpp"
#include "rules/rules.hpp"

namespace dd::odds::detail {
namespace {

double ReshuffleChanceOf(int inDeck) {
  if (inDeck <= 0) return 1.0;
  const double p = std::pow(static_cast<double>(DECK_SIZE - inDeck) / DECK_SIZE, MISS_LIMIT);
  return p < NEGLIGIBLE ? 0.0 : p;
}
const std::array<double, DECK_SIZE + 1> RESHUFFLE_CHANCES = [] {
  std::array<double, DECK_SIZE + 1> t{};
  for (int k = 0; k <= DECK_SIZE; ++k) t[static_cast<std::size_t>(k)] = ReshuffleChanceOf(k);
  return t;
}();

}  // namespace

double ReshuffleChance(int inDeck) {
  if (inDeck <= 0) return 1.0;
  // A count above DECK_SIZE reads the last entry; the check above keeps negative counts from
  // becoming huge indices.
  return RESHUFFLE_CHANCES[static_cast<std::size_t>(std::min(inDeck, DECK_SIZE))];
}

}  // namespace dd::odds::detail
