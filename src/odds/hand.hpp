#pragma once
// A hand as the engine follows it: its total and soft aces, judged after each card as the game's
// hand check judges it, and how a hand of a split round ended.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "odds/classes.hpp"
#include "rules/cards.hpp"
#include "rules/hand.hpp"
#include "rules/rules.hpp"

namespace dd::odds::detail {

// The dealer's final totals: chances (or weighted sums) of 17 to 21 and of a bust.
struct Dist {
  std::array<double, 5> total{};  // 17 to 21
  double bust = 0;
};

// A hand at the action prompt, or just dealt a card, and what the game's hand check makes of it
// after a card: the rules' own (rules/hand.hpp). A card is added by its class, which counts as
// the rank of its value.
using Hand = HandValue;
using Judged = AfterCard;
inline Hand WithCard(Hand h, int cls) {
  AddCard(h, cls);
  return h;
}

// The dealer's hand (total, soft aces) played by the rules' NextDealerMove up to its next card
// or its end: softens an ace where the move says so, and returns Draw, Stand or Bust.
inline DealerMove DealerUntilCard(int& total, int& soft) {
  HandValue hand{total, soft, 0};
  DealerMove move = NextDealerMove(hand);
  while (move == DealerMove::SoftenAce) {
    SoftenAce(hand);
    move = NextDealerMove(hand);
  }
  total = hand.total;
  soft = hand.softAces;
  return move;
}
// The dealer's outcome index for a hand that ended: 0 to 4 for 17 to 21, 5 for a bust.
inline int DealerOutcomeOf(DealerMove end, int total) {
  return end == DealerMove::Bust ? 5 : total - DEALER_STANDS_FROM;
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
