#include "odds/hand.hpp"

namespace dd::odds::detail {

// The first two cards of a hand, judged as the game judges them before the prompt (a pair of
// aces counts 12).
Hand TwoCards(int cls1, int cls2) {
  Hand h = WithCard(WithCard(Hand{}, cls1), cls2);
  (void)Judge(h, false);  // for its softening: a pair of aces counts 12
  return h;
}

Hand HandOfRanks(const std::vector<int>& ranks, std::size_t from) {
  Hand h;
  for (std::size_t i = from; i < ranks.size(); ++i) {
    h = WithCard(h, ClassOfRank(ranks[i]));
    (void)Judge(h, false);
  }
  return h;
}

}  // namespace dd::odds::detail
