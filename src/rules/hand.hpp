#pragma once
// A hand's value as its cards come, and how the game judges it after each: the player's hand at
// the prompt, the opening two cards' natural, the dealer's next move.
#include <cstdint>
#include <ostream>

#include "rules/cards.hpp"
#include "rules/rules.hpp"

namespace dd {

// total counts every ace still soft as 11; softAces is how many of them are.
struct HandValue {
  int total = 0;
  int softAces = 0;
  int cards = 0;
};

// The hand with one more card of `rank`: an ace joins as a soft 11.
constexpr void AddCard(HandValue& hand, int rank) {
  hand.total += ValueOfRank(rank);
  hand.softAces += rank == ACE;
  ++hand.cards;
}

// The hand of these ranks, in the order dealt, before any ace is softened.
template <typename Ranks>
[[nodiscard]] constexpr HandValue HandOfRanks(const Ranks& ranks) {
  HandValue hand;
  for (const int rank : ranks) AddCard(hand, rank);
  return hand;
}

// One soft ace counted 1 instead of 11.
constexpr void SoftenAce(HandValue& hand) {
  --hand.softAces;
  hand.total -= SOFT_ACE_DROP;
}

// Soft aces counted 1, one at a time, while the hand is over BLACKJACK and one is left.
constexpr void SoftenWhileBust(HandValue& hand) {
  while (SoftensAnAce(hand.total, hand.softAces)) SoftenAce(hand);
}

// Where a player hand goes after a card.
enum class AfterCard : std::uint8_t { Bust, Stands, FiveCards, Prompt };
// So that a failing test prints the verdict by name, not its byte.
inline void PrintTo(AfterCard after, std::ostream* out) {
  constexpr const char* NAMES[] = {"Bust", "Stands", "FiveCards", "Prompt"};
  *out << NAMES[static_cast<int>(after)];
}

// Softens an ace while the hand is over 21, then judges in the game's order: bust, a doubled hand
// stands, five cards win, else back to the prompt.
[[nodiscard]] constexpr AfterCard Judge(HandValue& hand, bool doubled) {
  SoftenWhileBust(hand);
  if (IsBust(hand.total)) return AfterCard::Bust;
  if (doubled) return AfterCard::Stands;
  if (IsFiveCardWin(hand.cards, hand.total)) return AfterCard::FiveCards;
  return AfterCard::Prompt;
}

// The opening two cards of a hand: true for a natural. A pair of aces is no natural and counts
// 12 from here on, one ace still soft.
[[nodiscard]] constexpr bool OpeningNatural(HandValue& hand) {
  if (hand.total < BLACKJACK) return false;
  if (hand.softAces >= 2) {
    SoftenAce(hand);
    return false;
  }
  return true;
}

// Two cards of these ranks make a natural: an ace and a ten-value card.
[[nodiscard]] constexpr bool IsNaturalPair(int firstRank, int secondRank) {
  HandValue hand;
  AddCard(hand, firstRank);
  AddCard(hand, secondRank);
  return IsNatural(hand.total, hand.softAces);
}

// The dealer's next move on its hand as it stands.
enum class DealerMove : std::uint8_t { Draw, SoftenAce, Stand, Bust };
inline void PrintTo(DealerMove move, std::ostream* out) {
  constexpr const char* NAMES[] = {"Draw", "SoftenAce", "Stand", "Bust"};
  *out << NAMES[static_cast<int>(move)];
}

// Draws below 17 and on a soft 17; over 21 counts a soft ace 1 (and the softened hand is judged
// by the whole rule again); else stands, or is bust.
[[nodiscard]] constexpr DealerMove NextDealerMove(const HandValue& dealer) {
  if (DealerDraws(dealer.total, dealer.softAces)) return DealerMove::Draw;
  if (SoftensAnAce(dealer.total, dealer.softAces)) return DealerMove::SoftenAce;
  return IsBust(dealer.total) ? DealerMove::Bust : DealerMove::Stand;
}

}  // namespace dd
