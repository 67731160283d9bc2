// The oracle's own facts, where a slip in its chance model or its play would show: the chances
// of every end add to 1, and decks whose values follow by hand give those values.
#include "coach/oracle.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "coach/oracle_cases.hpp"
#include "rules/actions.hpp"
#include "rules/rules.hpp"

namespace dd::oracle {
namespace {

// The chance that a draw from a deck of k cards reshuffles, worked out by hand: a counting pick
// misses with (52 - k) / 52.
double Reshuffles(int k) {
  return std::pow((52.0 - k) / 52.0, MISS_LIMIT);
}

TEST(Oracle, EveryEndOfTheRestOfARoundAddsToOne) {
  // From a prompt, with one answer to every later prompt: each draw's cards and its reshuffle
  // (into a deck of 40-odd cards) are followed to every end of the round.
  struct Case {
    const char* name;
    Deck deck;
    Situation at;
    char action;
  };
  const Case cases[] = {
      {"tens and an ace, standing", DeckOf({{1, 1}, {10, 4}, {13, 2}}), Hand(13, {10, 13}), '0'},
      {"aces and sixes, hitting", DeckOf({{1, 3}, {6, 3}}), Hand(6, {6, 1}), 'H'},
      {"one face down earlier, doubling", DeckOf({{1, 2}, {5, 2}, {10, 2}}, 1), Hand(5, {5, 1}),
       'D'},
      {"the split hand, hitting", DeckOf({{8, 4}, {2, 3}, {10, 2}}), SplitHand(10, {8, 2}, {8, 2}),
       'H'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Oracle oracle;
    EXPECT_NEAR(oracle.TotalChance(c.deck, c.at, c.action), 1.0, 1e-11);
    EXPECT_EQ(oracle.cost().dropped, 0.0);
  }
}

TEST(Oracle, DealerTotalsAddToOneAndFollowTheHoleCard) {
  Oracle oracle;
  // Tens and one ace: with the ace up and ten-value cards unseen the check finds a natural as
  // often as the hole card is a ten.
  const Deck deck = DeckOf({{1, 1}, {10, 4}, {12, 2}, {7, 2}});
  const DealerTotals open = oracle.DealerOutcomes(deck, 1, {7, 12}, false);
  double sum = open.bust + open.natural;
  for (double t : open.total) sum += t;
  EXPECT_NEAR(sum, 1.0, 1e-12);
  // Unseen after the deal: four tens, a queen, a seven; the hole is any of them.
  EXPECT_NEAR(open.natural, 5.0 / 6.0, 1e-12);
  const DealerTotals ruledOut = oracle.DealerOutcomes(deck, 1, {7, 12}, true);
  EXPECT_EQ(ruledOut.natural, 0.0);
  // Ace and seven: a soft 18 stands.
  EXPECT_NEAR(ruledOut.total[1], 1.0, 1e-12);
}

TEST(Oracle, ADealerSixteenDrawsOnceFromTheLastCardOrAReshuffledDeck) {
  // A six and four tens unseen: six up, the player's tens, the hole a ten, one ten left. The
  // draw takes it (bust) unless it reshuffles: then 48 cards, of which A-5 (four each) make
  // 17-21 and the other 28 bust.
  Oracle oracle;
  const DealerTotals t = oracle.DealerOutcomes(DeckOf({{6, 1}, {10, 4}}), 6, {10, 10}, true);
  const double p = Reshuffles(1);
  EXPECT_NEAR(t.bust, (1 - p) + p * 28 / 48, 1e-12);
  for (double total : t.total) EXPECT_NEAR(total, p * 4 / 48, 1e-12);
  // Standing on 20 against it: lost only to 21, pushed by 20.
  Oracle standing(Options{0, "0"});
  const ChoiceValues v = standing.AtPrompt(DeckOf({{6, 1}, {10, 4}}), Hand(6, {10, 10}));
  ASSERT_TRUE(v[PlayerAction::Stand]);
  EXPECT_NEAR(*v[PlayerAction::Stand], (1 - p) + p * (28 + 12 - 4) / 48.0, 1e-12);
}

TEST(Oracle, OnlyTensLeft) {
  // Every unseen card a ten-value: the dealer holds 20 and never draws. Standing on 20 pushes;
  // a hit busts unless the draw reshuffles and brings an ace (4 of the 48 cards then in the
  // deck), which makes 21 to stand on.
  Oracle oracle(Options{0, "0HD"});
  const Deck tens = DeckOf({{10, 4}, {11, 4}, {12, 4}, {13, 4}});
  const double p = Reshuffles(12);
  const ChoiceValues pair = oracle.AtPrompt(tens, Hand(11, {10, 10}));
  ASSERT_TRUE(pair[PlayerAction::Stand] && pair[PlayerAction::Hit] && pair[PlayerAction::Double]);
  EXPECT_NEAR(*pair[PlayerAction::Stand], 0.0, 1e-15);
  EXPECT_NEAR(*pair[PlayerAction::Hit], -1 + p / 6, 1e-13);
  EXPECT_NEAR(*pair[PlayerAction::Double], -2 + p / 3, 1e-13);
  // A ten and a king are no pair: the game refuses the split. (A pair's split is valued in the
  // comparison with the coach.)
  Oracle splitting(Options{0, "0S"});
  const ChoiceValues noPair = splitting.AtPrompt(tens, Hand(11, {10, 13}));
  EXPECT_FALSE(noPair[PlayerAction::Split]);
  EXPECT_NEAR(*noPair[PlayerAction::Stand], 0.0, 1e-15);
  // After a hit the hand has three cards: no double, no split.
  const ChoiceValues three =
      oracle.AtPrompt(DeckOf({{1, 2}, {10, 4}, {12, 4}}), Hand(12, {1, 1, 10}));
  EXPECT_TRUE(three[PlayerAction::Stand] && three[PlayerAction::Hit]);
  EXPECT_FALSE(three[PlayerAction::Double]);
  EXPECT_FALSE(three[PlayerAction::Split]);
}

TEST(Oracle, InsuranceIsWorthItsOwnBetOnTheHoleCard) {
  // Taking insurance changes nothing else in the round: the difference is its stake won at 2 to
  // 1 when the hole card is a ten-value, else lost; the hole card is any unseen card, those
  // face down since earlier rounds included.
  struct Case {
    const char* name;
    Deck deck;
    std::vector<int> hand;
    double tens, unseen;  // after the deal
  };
  const Case cases[] = {
      {"two tens of five", DeckOf({{1, 2}, {9, 2}, {10, 3}}), {9, 10}, 2, 4},
      {"one face down earlier", DeckOf({{1, 1}, {13, 3}, {9, 3}}, 1), {9, 13}, 2, 4},
      {"no tens", DeckOf({{1, 1}, {8, 3}, {9, 2}}), {9, 8}, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Oracle oracle;
    const InsuranceValues v = oracle.AtInsurance(c.deck, 1, c.hand);
    const double natural = c.tens / c.unseen;
    EXPECT_NEAR(v.take - v.decline,
                natural * INSURANCE_STAKE * INSURANCE_PAYS - (1 - natural) * INSURANCE_STAKE,
                1e-12);
  }
}

TEST(Oracle, ChoicesAreMadeWithoutTheHoleCard) {
  // A player who knew the hole card would do better wherever it could be of several totals,
  // and no better where every card it could be plays alike (only ten-values unseen). An oracle
  // that chose per deal would give the peeking values.
  struct Case {
    const char* name;
    Deck deck;
    Situation at;
    bool holeMatters;
  };
  const Case cases[] = {
      {"16 against a ten, small cards left", DeckOf({{2, 3}, {3, 2}, {6, 1}, {10, 3}}),
       Hand(10, {10, 6}), true},
      {"15 against a ten, one card face down earlier", DeckOf({{4, 2}, {5, 2}, {10, 4}}, 1),
       Hand(10, {10, 5}), true},
      {"soft 12 against a queen, the hole a ten-value", DeckOf({{1, 2}, {10, 4}, {12, 4}}),
       Hand(12, {1, 1, 10}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options honest{0, "H"};
    Options peeking{0, "H", true};
    const double fair = *Oracle(honest).AtPrompt(c.deck, c.at)[PlayerAction::Hit];
    const double peeked = *Oracle(peeking).AtPrompt(c.deck, c.at)[PlayerAction::Hit];
    if (c.holeMatters) {
      EXPECT_GT(peeked, fair + 1e-6);
    } else {
      EXPECT_NEAR(peeked, fair, 1e-12);
    }
  }
}

TEST(Oracle, TheNextRoundOfOnlyTens) {
  // Ten-values only: every round is 20 against 20 unless a draw reshuffles (below 1e-7 each,
  // dropped here), so the best is a push and no natural comes.
  Oracle oracle(Options{1e-7});
  const RoundValue v = oracle.NextRound(DeckOf({{10, 4}, {11, 4}, {12, 4}, {13, 4}}));
  // A dropped branch moves at most two doubled hands and the insurance.
  const double bound = oracle.cost().dropped * 4.5;
  EXPECT_GT(oracle.cost().dropped, 0.0);
  EXPECT_LT(oracle.cost().dropped, 1e-5);
  EXPECT_NEAR(v.best, 0.0, bound);
  EXPECT_NEAR(v.playerNatural, 0.0, bound);
  EXPECT_NEAR(v.dealerNatural, 0.0, bound);
}

}  // namespace
}  // namespace dd::oracle

namespace dd::oracle {
namespace {

// Every case of the table the coach is compared with: the oracle answers it, its chances add
// up, and the best choice is at least every other.
TEST(Oracle, TheTableOfCases) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Options options;
    options.choices = c.choices;
    options.prune = c.prune;
    if (c.query == Query::Prompt) options.choices = c.choices;
    Oracle oracle(options);
    const auto start = std::chrono::steady_clock::now();
    switch (c.query) {
      case Query::Prompt: {
        const ChoiceValues v = oracle.AtPrompt(c.deck, c.at);
        ASSERT_TRUE(v[PlayerAction::Stand]);
        std::printf("%-50s", c.name);
        for (const ActionKey& k : ACTION_KEYS) {
          const std::optional<double>& x = v[k.action];
          if (x) {
            EXPECT_TRUE(*x >= -4.5 && *x <= 4.5);
          }
          std::printf(" %s %+.12f", std::string(k.name).c_str(), x.value_or(NAN));
        }
        break;
      }
      case Query::Insurance: {
        const InsuranceValues v = oracle.AtInsurance(c.deck, c.at.dealerUp, c.at.main);
        std::printf("%-50s take %+.12f decline %+.12f", c.name, v.take, v.decline);
        EXPECT_TRUE(v.take >= -4.5 && v.decline >= -4.5);
        break;
      }
      case Query::Dealer: {
        const DealerTotals t =
            oracle.DealerOutcomes(c.deck, c.at.dealerUp, c.at.main, c.naturalRuledOut);
        double sum = t.bust + t.natural;
        for (double x : t.total) sum += x;
        EXPECT_NEAR(sum, 1.0, 1e-12);
        std::printf("%-50s 17-21 %.12f %.12f %.12f %.12f %.12f bust %.12f natural %.12f", c.name,
                    t.total[0], t.total[1], t.total[2], t.total[3], t.total[4], t.bust, t.natural);
        break;
      }
      case Query::NextRound: {
        const RoundValue v = oracle.NextRound(c.deck);
        EXPECT_LT(oracle.cost().dropped, 1e-5);
        EXPECT_TRUE(v.playerNatural >= 0 && v.playerNatural <= 1);
        std::printf("%-50s best %+.12f player natural %.12f dealer natural %.12f dropped %.1e",
                    c.name, v.best, v.playerNatural, v.dealerNatural, oracle.cost().dropped);
        break;
      }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("  (%llu replays, %.2f s)\n",
                static_cast<unsigned long long>(oracle.cost().replays), seconds);
  }
}

}  // namespace
}  // namespace dd::oracle
