#pragma once
// The hole card's posterior: a tilt per class, the hole card being class r with a chance in
// proportion to tilt[r] * X[r] (see README.md).
#include "odds/classes.hpp"
#include "odds/odds.hpp"

namespace dd::odds::detail {

// The check's tilts (every hole card, or none that makes a natural with the up card) have the
// first numbers in every context's list of tilts (see Bare): below this one, a tilt's number
// is the same in every context.
inline constexpr int CHECK_TILTS = 3;

// The hole card's prior tilt: 1, or 0 for the classes the dealer's check ruled out.
Vec CheckTilt(int up, bool ruledOut);

// The hole card's tilt by class, from the deck view's by rank: where the ranks of a class
// weigh differently, their mean by count.
Vec HoleTiltOf(const DeckView& deck);

}  // namespace dd::odds::detail
