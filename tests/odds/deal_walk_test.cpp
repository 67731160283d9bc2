// The opening deal walked from its order: the walk's shortcuts (the 52-card round, the nodes
// after a reshuffle worked out once, a fresh deck as after a reshuffle) against the plain walk
// on random decks with reshuffles in reach, and another order of the deal priced by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "base/state.hpp"
#include "odds/context.hpp"
#include "odds/deal.hpp"
#include "odds/draws.hpp"
#include "odds/odds.hpp"
#include "rules/cards.hpp"
#include "rules/opening.hpp"

namespace dd::odds::detail {
namespace {

constexpr double EPS = 1e-12;

// The hole card last: the player's cards come before it, from the deck the up card left.
constexpr DealOrder HOLE_LAST = {{
    {DEALER_HAND, 1, false},
    {MAIN_HAND, 1, false},
    {MAIN_HAND, 2, false},
    {DEALER_HAND, 2, true},
}};
static_assert(WellFormed(HOLE_LAST));

// `unseen` cards of a shuffled deck unseen, `gone` of the rest out of the count altogether (a
// deck view of fewer than 52 cards, as --deck gives), the others seen in earlier rounds;
// `earlierDown` of the unseen out face down.
DeckView RandomDeck(std::mt19937& rng, int unseen, int gone, int earlierDown) {
  std::vector<int> cards;
  for (int r = 1; r <= RANKS; ++r) {
    for (int k = 0; k < 4; ++k) cards.push_back(r);
  }
  std::shuffle(cards.begin(), cards.end(), rng);
  DeckView d;
  for (int i = 0; i < DECK_SIZE - gone; ++i) {
    const auto r = static_cast<std::size_t>(cards[static_cast<std::size_t>(i)]);
    ++(i < unseen ? d.unseen[r] : d.earlierSeen[r]);
  }
  d.faceDownOut = earlierDown;
  return d;
}

struct Way {
  const char* name;
  bool policy;  // stand on 17 or more, else hit; never insurance
};

RoundValue Walked(const DeckView& deck, const Way& way, const DealOrder& order, bool shortcuts) {
  Tables tables(Engine::DEFAULT_BUDGET_BYTES, nullptr);
  const Policy standOn17 = [](const PolicyView& v) {
    return v.total >= 17 ? PlayerAction::Stand : PlayerAction::Hit;
  };
  Context c = tables.MakeContext(deck, true);
  if (way.policy) {
    c.post = nullptr;
    c.policy = &standOn17;
  }
  return NextRound(tables, c, deck, order, shortcuts);
}

void ExpectNear(const RoundValue& got, const RoundValue& want, double eps) {
  EXPECT_NEAR(got.best, want.best, eps);
  EXPECT_NEAR(got.playerNatural, want.playerNatural, eps);
  EXPECT_NEAR(got.dealerNatural, want.dealerNatural, eps);
}

TEST(DealWalkTest, TheShortcutsGiveWhatThePlainWalkGives) {
  std::mt19937 rng(31);
  struct Size {
    int unseen, gone, earlierDown;
  };
  // Small decks, a reshuffle in reach of every card of the deal; mid-size ones, in reach of
  // the player's cards only or of none. All 52 cards counted (the 52-card round), or fewer
  // (only the nodes after a reshuffle shared); a fresh deck with earlier hole cards out.
  const std::vector<Size> sizes = {{4, 0, 0},  {6, 0, 1},  {9, 0, 0},  {12, 0, 2},
                                   {24, 0, 0}, {27, 0, 1}, {6, 10, 0}, {10, 14, 1},
                                   {25, 8, 0}, {52, 0, 2}, {40, 12, 0}};
  for (const Way& way : {Way{"best play", false}, Way{"a policy", true}}) {
    for (const Size& s : sizes) {
      const DeckView deck = RandomDeck(rng, s.unseen, s.gone, s.earlierDown);
      SCOPED_TRACE(std::string(way.name) + ", " + std::to_string(s.unseen) + " unseen, " +
                   std::to_string(s.gone) + " not counted, " + std::to_string(s.earlierDown) +
                   " face down");
      ExpectNear(Walked(deck, way, OPENING_DEAL, true), Walked(deck, way, OPENING_DEAL, false),
                 EPS);
    }
  }
}

// With no reshuffle in reach the cards of the deal come as a uniform order, whichever of them
// is dealt when.
TEST(DealWalkTest, WithNoReshuffleInReachTheOrderChangesNothing) {
  std::mt19937 rng(3);
  const DeckView deck = RandomDeck(rng, 30, 0, 0);
  ASSERT_EQ(ReshuffleChance(30 - 3), 0);
  ExpectNear(Walked(deck, {"best play", false}, HOLE_LAST, false),
             Walked(deck, {"best play", false}, OPENING_DEAL, false), EPS);
}

// An ace and a king left, the other 50 cards seen: the deal runs the deck dry, and where the
// hole card falls decides what the player's cards come from.
TEST(DealWalkTest, TheHoleCardLastGivesThePlayerTheCardsTheUpCardLeaves) {
  DeckView deck;
  for (int r = 1; r <= RANKS; ++r) deck.earlierSeen[static_cast<std::size_t>(r)] = 4;
  for (const int r : {ACE, KING}) {
    --deck.earlierSeen[static_cast<std::size_t>(r)];
    ++deck.unseen[static_cast<std::size_t>(r)];
  }
  const double r2 = ReshuffleChance(2), r1 = ReshuffleChance(1);
  ASSERT_GT(r2, 0);
  ASSERT_GT(r1, 0);
  ASSERT_EQ(ReshuffleChance(0), 1);
  // The player's natural, by where the reshuffle falls. On the up card: two of the 52. On the
  // next card: two of the 51 the up card (an ace or a king) leaves. Else the deck runs out on
  // the player's second card (the hole card last) or first (the rules' order).
  const double onUp = 2.0 * 4 * 16 / (52 * 51);
  const double onNext = (2.0 * 3 * 16 + 2.0 * 4 * 15) / 2 / (51 * 50);
  // The up card and the player's first are the ace and the king: the second from the 50 left.
  const double holeLast = (15.0 + 3.0) / 2 / 50;
  // The up card and the hole card are the ace and the king: both player cards from the 50.
  const double rules = 2.0 * 3 * 15 / (50 * 49);
  const RoundValue last = Walked(deck, {"best play", false}, HOLE_LAST, true);
  const RoundValue dealt = Walked(deck, {"best play", false}, OPENING_DEAL, true);
  EXPECT_NEAR(last.playerNatural,
              r2 * onUp + (1 - r2) * r1 * onNext + (1 - r2) * (1 - r1) * holeLast, EPS);
  EXPECT_NEAR(dealt.playerNatural, r2 * onUp + (1 - r2) * r1 * onNext + (1 - r2) * (1 - r1) * rules,
              EPS);
  EXPECT_GT(std::abs(last.best - dealt.best), 1e-3);
  // The shortcuts hold for the other order too.
  ExpectNear(last, Walked(deck, {"best play", false}, HOLE_LAST, false), EPS);
}

}  // namespace
}  // namespace dd::odds::detail
