#include "odds/approx.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "rules/cards.hpp"

namespace dd::odds {
namespace {

// The largest error measured by cards in the deck at the wager prompt, with a margin; from
// LAST_MEASURED cards on, where no reshuffle is in reach, the last one stands. Below 6 cards
// nothing was measured: as much as a single split's error there (0.48 of the wager).
constexpr int LAST_MEASURED = 20;
constexpr std::array<double, LAST_MEASURED + 1> NEXT_ROUND = {
    0.5,  0.5,   0.5,   0.5,   0.5,   0.5,    0.03,   0.03,   0.06,   0.06,  0.02,
    0.01, 0.002, 0.002, 0.002, 0.002, 0.0005, 0.0005, 0.0005, 0.0005, 0.0005};
constexpr std::array<double, LAST_MEASURED + 1> UP_CARD_ROW = {
    1,     1,     1,     1,     1,     1,      0.05,   0.05,   0.1,    0.1,   0.05,
    0.005, 0.005, 0.005, 0.005, 0.005, 0.0008, 0.0008, 0.0008, 0.0008, 0.0008};

// With no card in the deck the up card's draw reshuffles for sure: a full deck's round.
int RoundsDeck(int cardsInDeck) {
  return cardsInDeck == 0 ? DECK_SIZE : cardsInDeck;
}

double ByCards(const std::array<double, LAST_MEASURED + 1>& table, int cardsInDeck) {
  return table[static_cast<std::size_t>(std::clamp(RoundsDeck(cardsInDeck), 0, LAST_MEASURED))];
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
