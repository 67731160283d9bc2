#pragma once
// The exact odds of this table: what each choice is worth, in units of the wager, on the cards
// the player has seen of this deck. Every rule comes from game/rules.hpp; the draw model is the
// game's own (deck/deck.hpp, game/draw.cpp): the next card is uniform over the cards the player
// has not seen, and a draw reshuffles (the earlier rounds' cards come back, the current round's
// stay out) with the chance that MISS_LIMIT picks in a row miss, given how many cards are in the
// deck. Nothing here reads the deck's marks or the random source.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/state.hpp"

namespace dd::coach {

// Ranks 1 (ace) to 13 (king), as the deck holds them; index 0 unused. Ten to king all count
// ten, but only equal ranks make a pair.
inline constexpr int RANKS = 13;
using RankCounts = std::array<std::uint8_t, RANKS + 1>;

// What the player knows of the deck between two draws.
struct DeckView {
  // Cards the player has not seen, by rank: those in the deck and those out face down.
  RankCounts unseen{};
  // Of the unseen, how many are out of the deck face down: the current round's hole card
  // once dealt, and hole cards of earlier rounds that were never turned up. They cannot be
  // drawn; which ranks they are is unknown (uniform over the unseen, conditioned as below).
  int faceDownOut = 0;
  // Of those face down, how many are the current round's (0 or 1: its hole card); the rest
  // are earlier rounds' and come back on a reshuffle, as do the cards below.
  int faceDownThisRound = 0;
  // Cards seen in earlier rounds since all cards last came back, by rank: out of the deck,
  // back in it on a reshuffle.
  RankCounts earlierSeen{};
  // The cards in the deck: 52 less every card out. Follows from the above.
  [[nodiscard]] int InDeck() const;
};

// A fresh deck: every card unseen, none out.
[[nodiscard]] DeckView FreshDeck();

// The round as the player sees it at a prompt. Cards are ranks; the deck view does not hold
// the cards listed here.
struct Situation {
  int dealerUp = 0;                    // the dealer's up card
  bool dealerNaturalRuledOut = false;  // the dealer's check said nothing (no natural in the hole)
  std::vector<int> main;               // the main hand, in the order dealt
  std::vector<int> split;              // the split hand, once the pair is split (its first card)
  bool splitDone = false;              // the pair was split this round
  bool onSplitHand = false;            // the prompt is for the split hand (the main hand is played)
  bool mainDoubled = false;            // the main hand doubled (it stands on its card)
  bool mainPaid = false;               // the main hand already won by five cards (split round)
};

// Every choice's value at the action prompt for the current hand: the expected result of the
// rest of the round, all its hands counted (the split hand still to be played, played best),
// in units of the wager, with best play after the choice. Empty where the choice is not allowed
// (a double after two cards, a split of no pair or a second split).
struct ChoiceValues {
  std::optional<double> stand, hit, doubleDown, split;
  [[nodiscard]] PlayerAction Best() const;
};
[[nodiscard]] ChoiceValues ValuesAtPrompt(const DeckView& deck, const Situation& at);

// At the insurance offer (an ace up, the player's two cards no natural): the rest of the round's
// expected result, insurance included, taking it and declining it, best play after.
struct InsuranceValues {
  double take = 0, decline = 0;
};
[[nodiscard]] InsuranceValues ValuesAtInsurance(const DeckView& deck, int dealerUp,
                                                const std::vector<int>& hand);

// At the wager prompt: the next round's expected result under best play, and the chances of a
// player natural and a dealer natural in it.
struct RoundValue {
  double best = 0;
  double playerNatural = 0;
  double dealerNatural = 0;
};
[[nodiscard]] RoundValue ValueOfNextRound(const DeckView& deck);

// The dealer's final total for an up card, as the dealer plays it out against a hand left to
// settle: chances of 17, 18, 19, 20, 21, a bust, and a natural, summing to 1.
struct DealerTotals {
  std::array<double, 5> total{};  // 17 to 21
  double bust = 0;
  double natural = 0;
};
[[nodiscard]] DealerTotals DealerOutcomes(const DeckView& deck, int dealerUp, bool naturalRuledOut);

}  // namespace dd::coach
