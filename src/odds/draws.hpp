#pragma once
// The draw model's one number: the chance that a draw reshuffles, by the cards in the deck.
namespace dd::odds::detail {

// MISS_LIMIT counting picks in a row on cards already out reshuffle (a pick of 0 is thrown back
// and does not count): with k cards in the deck, ((52 - k) / 52)^MISS_LIMIT; 1 with none, and 0
// where that is below NEGLIGIBLE.
[[nodiscard]] double ReshuffleChance(int inDeck);

}  // namespace dd::odds::detail
