#pragma once
// The opening deal: the next round's value, every way its four cards can come (a reshuffle on
// any of them), and one deal's value from its cards on (see README.md).
#include "odds/context.hpp"
#include "odds/odds.hpp"

namespace dd::odds::detail {

// The next round's expected result from the deck view, with c's way of playing (c made by
// tables).
RoundValue NextRound(Tables& tables, Context& c, const DeckView& deck);

}  // namespace dd::odds::detail
