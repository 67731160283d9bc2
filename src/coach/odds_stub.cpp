// A stand-in for the engine, so that the coach's other parts link before it lands: the deck
// view's arithmetic is real, the values are placeholders (0 for every allowed choice).
#include <numeric>

#include "coach/odds.hpp"
#include "game/rules.hpp"

namespace dd::coach {

int DeckView::InDeck() const {
  return std::accumulate(unseen.begin(), unseen.end(), 0) - faceDownOut;
}

DeckView FreshDeck() {
  DeckView d;
  for (int r = 1; r <= RANKS; ++r) d.unseen[static_cast<std::size_t>(r)] = DECK_SIZE / RANKS;
  return d;
}

PlayerAction ChoiceValues::Best() const {
  PlayerAction best = PlayerAction::Stand;
  double value = stand.value_or(-1e9);
  const auto consider = [&](const std::optional<double>& v, PlayerAction a) {
    if (v && *v > value) {
      value = *v;
      best = a;
    }
  };
  consider(hit, PlayerAction::Hit);
  consider(doubleDown, PlayerAction::Double);
  consider(split, PlayerAction::Split);
  return best;
}

double ChoiceValues::BestValue() const {
  double value = stand.value_or(-1e9);
  for (const auto& v : {hit, doubleDown, split}) {
    if (v && *v > value) value = *v;
  }
  return value;
}

double ValueOfNextRoundWith(const DeckView& /*deck*/, const Policy& /*policy*/,
                            bool /*takeInsurance*/) {
  return 0;
}

ChoiceValues ValuesAtPrompt(const DeckView& /*deck*/, const Situation& at) {
  const std::vector<int>& hand = at.onSplitHand ? at.split : at.main;
  ChoiceValues v;
  v.stand = 0;
  v.hit = 0;
  const int cards = static_cast<int>(hand.size());
  if (CanDouble(cards)) v.doubleDown = 0;
  if (cards == 2 && CanSplit(at.splitDone ? 1 : 0, cards, hand[0], hand[1])) v.split = 0;
  return v;
}

InsuranceValues ValuesAtInsurance(const DeckView& /*deck*/, int /*dealerUp*/,
                                  const std::vector<int>& /*hand*/) {
  return {};
}

RoundValue ValueOfNextRound(const DeckView& /*deck*/) {
  return {};
}

DealerTotals DealerOutcomes(const DeckView& /*deck*/, int /*dealerUp*/, bool /*naturalRuledOut*/) {
  DealerTotals t;
  t.bust = 1;
  return t;
}

}  // namespace dd::coach
