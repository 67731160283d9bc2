#include "odds/approx.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "rules/cards.hpp"

namespace dd::odds {
namespace {

// The largest error measured by cards in the deck at the wager prompt (6 to 20), with a
// margin. Below 6 cards nothing was measured: as much as a single split's error there (0.48 of
// the wager). The hand-by-hand split also misses what the other hand's cards tell, which shrinks
// slowly with the deck (0.0009 at 19 cards): to 25 cards the bound of 16 to 20 stands, unmeasured;
// from LAST cards on that of a fresh deck (0.00001), with a margin.
constexpr int LAST = 26;
constexpr std::array<double, LAST + 1> NEXT_ROUND = {
    0.5,   0.5,   0.5,   0.5,   0.5,   0.5,   0.03,  0.03,  0.06,
    0.06,  0.02,  0.01,  0.003, 0.003, 0.003, 0.003, 0.002, 0.002,
    0.002, 0.002, 0.002, 0.002, 0.002, 0.002, 0.002, 0.002, 0.0005};
constexpr std::array<double, LAST + 1> UP_CARD_ROW = {
    1,    1,    1,     1,     1,     1,     0.2,   0.2,   0.1,   0.1,   0.05,  0.01,  0.01,  0.01,
    0.01, 0.01, 0.007, 0.007, 0.007, 0.007, 0.007, 0.007, 0.007, 0.007, 0.007, 0.007, 0.0008};

// With no card in the deck the up card's draw reshuffles for sure: a full deck's round.
int RoundsDeck(int cardsInDeck) {
  return cardsInDeck == 0 ? DECK_SIZE : cardsInDeck;
}

double ByCards(const std::array<double, LAST + 1>& table, int cardsInDeck) {
  return table[static_cast<std::size_t>(std::clamp(RoundsDeck(cardsInDeck), 0, LAST))];
}

}  // namespace

double NextRoundErrorBound(int cardsInDeck) {
  return ByCards(NEXT_ROUND, cardsInDeck);
}
double NextRoundErrorBound(const DeckView& deck) {
  return NextRoundErrorBound(deck.InDeck());
}
bool NextRoundMayBeOff(const DeckView& deck) {
  return NextRoundErrorBound(deck) > SHOWN_EXACT_WITHIN;
}

double UpCardRowErrorBound(int cardsInDeck) {
  return ByCards(UP_CARD_ROW, cardsInDeck);
}
bool UpCardRowsMayBeOff(const DeckView& deck) {
  return UpCardRowErrorBound(deck.InDeck()) > SHOWN_EXACT_WITHIN;
}

}  // namespace dd::odds
