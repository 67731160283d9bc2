#pragma once
// A hand as the engine follows it: its total and soft aces, judged after each card as the game's
// hand check judges it, and how a hand of a split round ended.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "odds/classes.hpp"
#include "rules/cards.hpp"
#include "rules/rules.hpp"

namespace dd::odds::detail {

// The dealer's final totals: chances (or weighted sums) of 17 to 21 and of a bust.
struct Dist {
  std::array<double, 5> total{};  // 17 to 21
  double bust = 0;
};

// A hand at the action prompt, or just dealt a card.
struct Hand {
  int total = 0;
  int soft = 0;
  int cards = 0;
};
inline Hand AddCard(Hand h, int cls) {
  h.total += ValueOfClass(cls);
  if (cls == 1) ++h.soft;
  ++h.cards;
  return h;
}
// What the game's hand check makes of a hand after a card.
enum class Judged : std::uint8_t { Bust, Stands, FiveCards, Prompt };
inline Judged Judge(Hand& h, bool doubled) {
  while (SoftensAnAce(h.total, h.soft)) {
    --h.soft;
    h.total -= SOFT_ACE_DROP;
  }
  if (IsBust(h.total)) return Judged::Bust;
  if (doubled) return Judged::Stands;
  if (IsFiveCardWin(h.cards, h.total)) return Judged::FiveCards;
  return Judged::Prompt;
}

// How a hand of a split round ended, for the settlement: bust, paid by five cards, or standing
// on a total with a stake of one or two wagers.
struct Ended {
  enum Kind : std::uint8_t { Bust, Paid, Standing } kind = Bust;
  int total = 0;
  int bet = 1;
  // Distinct for every end that settles differently: a bust of a doubled hand loses two.
  [[nodiscard]] int Code() const {
    if (kind == Bust) return bet - 1;
    if (kind == Paid) return 2;
    return 3 + (bet - 1) * 32 + total;
  }
};
// The largest Code: a doubled hand standing on 21.
inline constexpr int MOST_ENDED_CODE = 3 + 32 + BLACKJACK;

// The first two cards of a hand, judged as the game judges them before the prompt (a pair of
// aces counts 12).
Hand TwoCards(int cls1, int cls2);
// The hand of these ranks, from the `from`th, judged after each card.
Hand HandOfRanks(const std::vector<int>& ranks, std::size_t from);

}  // namespace dd::odds::detail
