#pragma once
// Every rule of play, once: the steps, the simulator's strategies, the tests' checkers and the
// engine ask these, and nothing else restates a rule. Pure: no state, no screen. The round's
// procedure built from them is in rules/hand.hpp and rules/opening.hpp.
#include <cstdint>

#include "base/state.hpp"

namespace dd {

// The best a hand can be, and what two cards make a natural with.
inline constexpr int BLACKJACK = 21;
// The dealer draws below this, and on a soft total of it.
inline constexpr int DEALER_STANDS_FROM = 17;
// A player hand of this many cards under BLACKJACK wins at once.
inline constexpr int FIVE_CARDS = 5;
// Multiples of the wager won: a natural pays 3 to 2, five cards twice the wager; insurance
// stakes half the wager and pays 2 to 1.
inline constexpr double NATURAL_PAYS = 1.5;
inline constexpr double FIVE_CARDS_PAY = 2.0;
inline constexpr double INSURANCE_STAKE = 0.5;
inline constexpr double INSURANCE_PAYS = 2.0;
// The largest wager the house takes, in pounds.
inline constexpr std::int32_t HOUSE_LIMIT = 100000;
// Picks of cards already out, in one draw, that force a reshuffle.
inline constexpr int MISS_LIMIT = 50;
// Counting an ace as 1 rather than 11 takes this off a total.
inline constexpr int SOFT_ACE_DROP = 10;

// Totals count every ace still soft as 11; softAces is how many of them are.
[[nodiscard]] constexpr bool IsBust(int total) {
  return total > BLACKJACK;
}
// Two cards that make 21 with at most one ace counted 11: an ace and a ten-value card.
[[nodiscard]] constexpr bool IsNatural(int total, int softAces) {
  return total == BLACKJACK && softAces < 2;
}
// The dealer draws below 17 and on a soft 17.
[[nodiscard]] constexpr bool DealerDraws(int total, int softAces) {
  return total < DEALER_STANDS_FROM || (total == DEALER_STANDS_FROM && softAces > 0);
}
// A wager the house takes: a whole number of pounds from 1 to its limit.
[[nodiscard]] constexpr bool WagerAccepted(std::int32_t wager, std::int32_t houseLimit) {
  return wager > 0 && wager <= houseLimit;
}
// A player hand that wins at once by its count of cards.
[[nodiscard]] constexpr bool IsFiveCardWin(int cards, int total) {
  return cards >= FIVE_CARDS && total < BLACKJACK;
}
// A hand may double down on its first two cards only (after a split too).
[[nodiscard]] constexpr bool CanDouble(int cards) {
  return cards == 2;
}
// A hand splits on its first two cards, once in a round...
[[nodiscard]] constexpr bool SplitAllowedNow(int splitState, int cards) {
  return splitState == 0 && cards == 2;
}
// ... when they are a pair: of equal rank, not value (a ten and a king are no pair).
[[nodiscard]] constexpr bool IsPair(int firstRank, int secondRank) {
  return firstRank == secondRank;
}
[[nodiscard]] constexpr bool CanSplit(int splitState, int cards, int firstRank, int secondRank) {
  return SplitAllowedNow(splitState, cards) && IsPair(firstRank, secondRank);
}

// What a settled hand moves, in units of its stake.
[[nodiscard]] constexpr double NaturalWin(std::int32_t wager) {
  return wager * NATURAL_PAYS;
}
[[nodiscard]] constexpr double FiveCardWin(std::int32_t wager) {
  return FIVE_CARDS_PAY * wager;
}

// The hands a round still has to settle: the main hand, and the split hand of a split round,
// less any already paid by a five-card win. The dealer plays its hand out unless each of them
// is bust.
[[nodiscard]] constexpr bool DealerPlays(const GameState& s, const RoundState& r) {
  const auto open = [&](int hand) {
    return (r.paidHands & HandBit(hand)) == 0 && !IsBust(s.handTotal[hand]);
  };
  return open(MAIN_HAND) || (r.splitState > 0 && open(SPLIT_HAND));
}

// Softening: a total over BLACKJACK counts one of its soft aces as 1 instead, while one is left.
[[nodiscard]] constexpr bool SoftensAnAce(int total, int softAces) {
  return IsBust(total) && softAces > 0;
}
// A hand that stood against the dealer's played-out hand: 1 when it wins, 0 for a push, -1 when
// it loses. A bust hand loses even to a bust dealer.
[[nodiscard]] constexpr int Showdown(int player, int dealer) {
  if (IsBust(player)) return -1;
  if (IsBust(dealer)) return 1;
  return (player > dealer) - (player < dealer);
}
// What taken insurance moves: its stake won at INSURANCE_PAYS against a dealer natural, else
// lost.
[[nodiscard]] constexpr double InsuranceResult(std::int32_t wager, bool dealerNatural) {
  return dealerNatural ? INSURANCE_STAKE * INSURANCE_PAYS * wager : -INSURANCE_STAKE * wager;
}

}  // namespace dd
