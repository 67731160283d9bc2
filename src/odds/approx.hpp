#pragma once
// Where the round's figures that price a split hand by hand may be off, by the cards in the
// deck: bounds measured against the exact split on random decks drawn down (bench/approx_bench),
// with a margin. The errors grow as the deck shrinks, most where a reshuffle is in reach within
// the round, so the bounds go by the cards in the deck (an earlier hole card out is unseen but
// cannot be drawn).
#include "odds/odds.hpp"

namespace dd::odds {

// Figures off by more than this are marked approximate (≈) where they are shown.
inline constexpr double SHOWN_EXACT_WITHIN = 0.001;

// How far ValueOfNextRound's best (each split priced hand by hand) may be from the value with
// every split priced exactly, in wagers.
[[nodiscard]] double NextRoundErrorBound(int cardsInDeck);
[[nodiscard]] double NextRoundErrorBound(const DeckView& deck);
[[nodiscard]] bool NextRoundMayBeOff(const DeckView& deck);

// How far a row of --odds's round by up card may be from its exact value: its deals' splits
// priced hand by hand, and a hole card dealt before a reshuffle in the deal taken as any card
// unseen after it.
[[nodiscard]] double UpCardRowErrorBound(int cardsInDeck);
[[nodiscard]] bool UpCardRowsMayBeOff(const DeckView& deck);

}  // namespace dd::odds
