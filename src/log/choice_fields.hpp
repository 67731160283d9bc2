#pragma once
// The coach's figures in the hand log: after the round's other fields, for each hand the
// player decided on,
//   main-values=VALUES  one entry per decision in main-play, in its order: the allowed
//                       choices with their values, e.g. stand:-0.1000/hit:-0.1500/double:-0.3500
//                       (expected results in units of the wager), "?" where the figures were
//                       not ready when the round ended
//   main-cost=COSTS     one entry per decision: what the choice gave away against the best, in
//                       pounds at the wager played (0 for the best), "?" as above
//   split-values, split-cost   the same for the split hand (split rounds only)
//   insurance-values=take:V/decline:V and insurance-cost=C   (only when insurance was offered)
// and then, for the round as a whole,
//   round-value=V       the round's value under the best play, as the coach saw it at the
//                       round's wager prompt, in units of the wager, e.g. +0.0341; "?" as above
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "coach/coach.hpp"
#include "logline/line.hpp"

namespace dd {

// " NAME=VALUE" fields for the round that ended last (round-value the only one when it had no
// decision); "?" for a figure not ready.
[[nodiscard]] std::string ChoiceFields(const coach::Coach& coach);
// The fields of a round's choices, as priced (a figure not there is unknown), into the round's
// record; with roundValue, round-value too, unknown when its figures are not there.
void AddChoiceFields(const std::vector<coach::Coach::Priced>& choices,
                     const std::optional<std::optional<coach::Figures>>& roundValue,
                     LoggedRound& into);
// What prices the round that ended last, for the hand log: its fields once every figure is
// ready, nothing before (false); with now, at once, "?" for a figure not ready.
[[nodiscard]] std::function<bool(bool now, LoggedRound& round)> PriceLastRound(
    const coach::Coach& coach);

}  // namespace dd
