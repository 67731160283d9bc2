#include "prompts.hpp"

#include <algorithm>
#include <cstddef>

#include "rules/cards.hpp"
#include "rules/rules.hpp"

namespace dd::bench {
namespace {

using coach::DeckView;
using coach::Situation;

// A deck drawn down by `seen` cards in earlier rounds (all seen), then a deal: the up card, the
// hole card (unseen) and the player's two cards; none of them a natural.
bool Deal(std::mt19937& rng, int seen, Prompt& out) {
  std::vector<int> cards;
  for (int r = 1; r <= coach::RANKS; ++r) {
    for (int k = 0; k < 4; ++k) cards.push_back(r);
  }
  std::shuffle(cards.begin(), cards.end(), rng);
  DeckView d;
  for (int i = 0; i < seen; ++i)
    ++d.earlierSeen[static_cast<std::size_t>(cards[static_cast<std::size_t>(i)])];
  const auto card = [&](int i) { return cards[static_cast<std::size_t>(seen + i)]; };
  for (std::size_t i = static_cast<std::size_t>(seen); i < cards.size(); ++i)
    ++d.unseen[static_cast<std::size_t>(cards[i])];
  const int up = card(0), hole = card(1), a = card(2), b = card(3);
  const auto value = [](int r) { return ValueOfRank(r); };
  if (IsNatural(value(a) + value(b), (a == 1) + (b == 1))) return false;
  if (IsNatural(value(up) + value(hole), (up == 1) + (hole == 1))) return false;
  for (int r : {up, a, b}) --d.unseen[static_cast<std::size_t>(r)];
  d.faceDownOut = 1;
  d.faceDownThisRound = 1;
  out.deck = d;
  out.at.dealerUp = up;
  out.at.dealerNaturalRuledOut = true;
  out.at.main = {a, b};
  return true;
}

}  // namespace

std::vector<Prompt> CoachPrompts(std::mt19937& rng) {
  std::vector<Prompt> prompts;
  const int depths[] = {0, 8, 16, 24, 32, 40, 44};
  for (int seen : depths) {
    int made = 0;
    while (made < 30) {
      Prompt p;
      if (Deal(rng, seen, p)) {
        prompts.push_back(p);
        ++made;
      }
    }
  }
  return prompts;
}

}  // namespace dd::bench
