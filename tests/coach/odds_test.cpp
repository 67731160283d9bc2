// The exact odds on decks small or plain enough to work out by hand, and properties of the
// recursion that a slip in it would break.
#include "coach/odds.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/actions.hpp"
#include "rules/cards.hpp"
#include "rules/rules.hpp"

namespace dd::coach {
namespace {

constexpr double EPS = 1e-12;

// A deck view at an action prompt: these unseen cards (ranks), the hole card among them.
DeckView AtPrompt(const std::vector<std::pair<int, int>>& unseen,
                  const std::vector<std::pair<int, int>>& earlier = {}) {
  DeckView d;
  for (const auto& [rank, n] : unseen) d.unseen[static_cast<std::size_t>(rank)] += n;
  for (const auto& [rank, n] : earlier) d.earlierSeen[static_cast<std::size_t>(rank)] += n;
  d.faceDownOut = 1;
  d.faceDownThisRound = 1;
  return d;
}

Situation Hand(int up, std::vector<int> main) {
  Situation s;
  s.dealerUp = up;
  s.dealerNaturalRuledOut = true;
  s.main = std::move(main);
  return s;
}

// The fresh deck less the cards listed, with the hole card out.
DeckView FreshLess(const std::vector<int>& seen) {
  DeckView d = FreshDeck();
  for (int r : seen) --d.unseen[static_cast<std::size_t>(r)];
  d.faceDownOut = 1;
  d.faceDownThisRound = 1;
  return d;
}

void ExpectChoice(const std::optional<double>& got, std::optional<double> want,
                  std::string_view what) {
  SCOPED_TRACE(std::string(what));
  ASSERT_EQ(got.has_value(), want.has_value());
  if (want) {
    EXPECT_NEAR(*got, *want, EPS);
  }
}

// Only tens left (the hole one of them): every draw is a ten, so each choice's value is plain.
TEST(OddsTest, OnlyTensLeftEveryChoiceIsWorkedOutByHand) {
  struct Case {
    const char* name;
    int up;
    std::vector<int> main;
    std::array<std::optional<double>, ACTION_COUNT> want;  // by action
    std::vector<int> second = {};                          // the split hand, in a split round
    bool onSecond = false;
    bool mainDoubled = false;
  };
  const std::vector<Case> cases = {
      // The dealer's 16 draws a ten and busts; the player's 16 busts on a hit.
      {"16 against 6", 6, {10, 6}, {1, -1, -2, std::nullopt}},
      {"19 against 10", 10, {13, 9}, {-1, -1, -2, std::nullopt}},
      // Each eight takes a ten and stands on 18 (a double would bust); the dealer busts.
      {"8-8 against 6, split", 6, {8, 8}, {1, -1, -2, 2}},
      // A ten and a king are no pair.
      {"ten and king", 6, {10, 13}, {1, -1, -2, std::nullopt}},
      // Four cards and a ten: five cards under 21 win twice the wager at once, the dealer's
      // 20 never plays; no double after two cards.
      {"five cards under 21", 10, {2, 3, 2, 2}, {-1, 2, std::nullopt, std::nullopt}},
      // Five cards of exactly 21 are prompted again: then standing beats the dealer's 20.
      {"five cards of 21", 10, {2, 2, 3, 4}, {-1, 1, std::nullopt, std::nullopt}},
      // After the split: the other eight still takes its ten and wins too.
      {"8-8 split, the main hand", 6, {8, 10}, {2, 0, -1, std::nullopt}, {8}},
      {"8-8 split, the split hand", 6, {8, 10}, {2, 0, -1, std::nullopt}, {8, 10}, true},
      // The main hand doubled and bust: its two stakes are lost whatever the dealer does.
      {"8-8 split, the main hand bust",
       6,
       {8, 10, 10},
       {-1, -3, -4, std::nullopt},
       {8, 10},
       true,
       true},
  };
  const DeckView deck = AtPrompt({{10, 4}, {11, 4}, {12, 4}, {13, 3}});
  for (const Case& c : cases) {
    for (bool exact : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (exact ? ", the exact split" : ""));
      Situation at = Hand(c.up, c.main);
      at.split = c.second;
      at.splitDone = !c.second.empty();
      at.onSplitHand = c.onSecond;
      at.mainDoubled = c.mainDoubled;
      Tuning tuning;
      tuning.exactSplit = exact;
      const ChoiceValues v = ValuesAtPrompt(deck, at, tuning);
      for (const ActionKey& k : ACTION_KEYS) {
        ExpectChoice(v[k.action], c.want[IndexOf(k.action)], k.name);
      }
    }
  }
}

// One ten in the deck and the hole ten out: the dealer's or the player's draw reshuffles with
// the chance that 50 picks in a row miss, and then the four fives seen earlier come back (the
// round's own cards stay out).
TEST(OddsTest, AReshuffleBringsBackTheEarlierCardsOnly) {
  const double p = std::pow(static_cast<double>(DECK_SIZE - 1) / DECK_SIZE, MISS_LIMIT);
  const DeckView deck = AtPrompt({{10, 2}}, {{5, 4}});
  ASSERT_EQ(deck.InDeck(), 1);
  const ChoiceValues v = ValuesAtPrompt(deck, Hand(6, {10, 6}));
  // Stand: the dealer's 16 busts on the ten; after a reshuffle a five (4 in 5) makes 21.
  ASSERT_TRUE(v[PlayerAction::Stand] && v[PlayerAction::Hit]);
  EXPECT_NEAR(*v[PlayerAction::Stand], (1 - p) + p * (0.2 - 0.8), EPS);
  // Hit: the ten busts; after a reshuffle a five makes 21, which stands for +1 on a ten (1 in 4)
  // and a push on a five: 0.25, as much as the bust on the ten loses (1 in 5).
  EXPECT_NEAR(*v[PlayerAction::Hit], -(1 - p) + p * (0.2 * -1 + 0.8 * 0.25), EPS);
}

// Two tens unseen, one of them the hole card, the twos seen earlier: the hole card is a ten,
// and it stays one after a reshuffle brings the twos back, though most unseen cards are twos
// then. Against the dealer's certain 20 the player hits on after the reshuffle: 17 and 19 are
// lost standing.
TEST(OddsTest, TheHoleCardIsKnownFromTheDeckItCameFromAfterAReshuffle) {
  const double p = std::pow(static_cast<double>(DECK_SIZE - 1) / DECK_SIZE, MISS_LIMIT);
  const DeckView deck = AtPrompt({{10, 2}}, {{2, 4}});
  ASSERT_EQ(deck.InDeck(), 1);
  const ChoiceValues v = ValuesAtPrompt(deck, Hand(13, {10, 5}));
  ASSERT_TRUE(v[PlayerAction::Stand] && v[PlayerAction::Hit]);
  EXPECT_NEAR(*v[PlayerAction::Stand], -1, EPS);
  // After the reshuffle the deck is a ten and four twos. At 19 (four cards) a two (2 in 3)
  // makes five cards of 21, which stand for +1: 1/3. At 17 a two (3 in 4) gets there: 0. At 15
  // the ten (1 in 5) busts: -1/5. Without the reshuffle the last ten busts.
  EXPECT_NEAR(*v[PlayerAction::Hit], -(1 - p) + p * -0.2, EPS);
}

// The same asked after the reshuffle, at the next prompt: the deck view holds the full deck
// less the round's cards, and the hole card's tilt by rank from the deck it came from, where
// only tens were left. The dealer's 7 and a ten make 17, which stands: a 16 standing loses for
// sure, however many small cards the reshuffle brought back. Without the tilt the hole card
// would be any unseen card, and the stand worth far more.
TEST(OddsTest, AQueryAfterAReshuffleInTheRoundKnowsTheDeckTheHoleCardCameFrom) {
  DeckView deck = FreshLess({7, 10, 6});
  for (int r = 1; r <= RANKS; ++r) {
    if (ValueOfRank(r) != ValueOfRank(10)) deck.holeTilt[static_cast<std::size_t>(r)] = 0;
  }
  deck.holeTilt[10] = 2.0 / 3;  // two of its three left unseen before, all three after
  const ChoiceValues v = ValuesAtPrompt(deck, Hand(7, {10, 6}));
  ASSERT_TRUE(v[PlayerAction::Stand]);
  EXPECT_NEAR(*v[PlayerAction::Stand], -1, EPS);
  const DealerTotals d = DealerOutcomes(deck, 7, true);
  EXPECT_NEAR(d.total[0], 1, EPS);
  // The insurance offer the same way: an ace up and a ten in the hole is a natural for sure.
  const InsuranceValues i = ValuesAtInsurance(deck, 1, {10, 6});
  EXPECT_NEAR(i.decline, -1, EPS);
  EXPECT_NEAR(i.take, InsuranceResult(1, true) - 1, EPS);

  const ChoiceValues untilted = ValuesAtPrompt(FreshLess({7, 10, 6}), Hand(7, {10, 6}));
  EXPECT_GT(*untilted[PlayerAction::Stand], -0.6);
}

// Every card out and seen (the last round took the deck's last card): the up card's draw
// reshuffles for sure, so the round is a fresh deck's. A policy's value the same way.
TEST(OddsTest, ADeckWithNoCardLeftIsAFreshDecksRound) {
  DeckView empty;
  empty.earlierSeen = FreshDeck().unseen;
  ASSERT_EQ(empty.InDeck(), 0);
  const RoundValue got = ValueOfNextRound(empty), fresh = ValueOfNextRound(FreshDeck());
  EXPECT_NEAR(got.best, fresh.best, EPS);
  EXPECT_NEAR(got.playerNatural, fresh.playerNatural, EPS);
  EXPECT_NEAR(got.dealerNatural, fresh.dealerNatural, EPS);
  const Policy stand = [](const PolicyView&) { return PlayerAction::Stand; };
  EXPECT_NEAR(ValueOfNextRoundWith(empty, stand), ValueOfNextRoundWith(FreshDeck(), stand), EPS);
}

TEST(OddsTest, InsuranceAgainstACertainNatural) {
  const DeckView tens = AtPrompt({{10, 4}, {13, 4}});
  const InsuranceValues sure = ValuesAtInsurance(tens, 1, {9, 8});
  EXPECT_NEAR(sure.take, InsuranceResult(1, true) - 1, EPS);
  EXPECT_NEAR(sure.decline, -1, EPS);
  // No ten left: the insurance is lost for sure and changes nothing else.
  const DeckView nines = AtPrompt({{9, 4}, {8, 4}});
  const InsuranceValues never = ValuesAtInsurance(nines, 1, {10, 9});
  EXPECT_NEAR(never.take - never.decline, InsuranceResult(1, false), EPS);
}

TEST(OddsTest, DealerOutcomesOnPlainDecks) {
  struct Case {
    const char* name;
    DeckView deck;
    int up;
    bool ruledOut;
    int total;  // 17 to 21, 22 for a bust, 0 for a natural: the one certain outcome
  };
  const std::vector<Case> cases = {
      {"6 up, tens: 16 busts", AtPrompt({{10, 6}}), 6, false, 22},
      {"ace up, tens: a natural", AtPrompt({{12, 6}}), 1, false, 0},
      // Checked for a natural: the hole is the seven, a soft 18 stands.
      {"ace up, checked", AtPrompt({{10, 6}, {7, 1}}), 1, true, 18},
      // Ace up and ace in the hole (the check ruled the tens out): 12, no natural; a ten makes
      // it 12 again, the next one a bust.
      {"ace and ace", AtPrompt({{1, 1}, {10, 4}}), 1, true, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DealerTotals t = DealerOutcomes(c.deck, c.up, c.ruledOut);
    for (int total = DEALER_STANDS_FROM; total <= BLACKJACK; ++total) {
      EXPECT_NEAR(t.total[static_cast<std::size_t>(total - DEALER_STANDS_FROM)],
                  total == c.total ? 1 : 0, EPS);
    }
    EXPECT_NEAR(t.bust, c.total == 22 ? 1 : 0, EPS);
    EXPECT_NEAR(t.natural, c.total == 0 ? 1 : 0, EPS);
  }
}

TEST(OddsTest, DealerOutcomesSumToOne) {
  const std::vector<DeckView> decks = {
      FreshDeck(), FreshLess({}),
      AtPrompt({{1, 2}, {3, 2}, {6, 3}, {10, 3}, {12, 1}}, {{5, 4}, {7, 4}})};
  for (std::size_t i = 0; i < decks.size(); ++i) {
    for (int up = 1; up <= 10; ++up) {
      for (bool ruledOut : {false, true}) {
        SCOPED_TRACE("deck " + std::to_string(i) + " up " + std::to_string(up) +
                     (ruledOut ? " checked" : ""));
        const DealerTotals t = DealerOutcomes(decks[i], up, ruledOut);
        double sum = t.bust + t.natural;
        for (double x : t.total) {
          EXPECT_GE(x, 0);
          sum += x;
        }
        EXPECT_NEAR(sum, 1, 1e-12);
        if (ruledOut) {
          EXPECT_EQ(t.natural, 0);
        }
      }
    }
  }
}

// A hit is worth the mean over the next card of the best at the prompt after it; a double the
// mean of twice the stand after its card. With an up card that makes no natural the next card
// is plain: unseen[c] / unseen, and the deck is too full for a reshuffle.
TEST(OddsTest, AHitIsTheMeanOfThePromptsAfterIt) {
  struct Case {
    int up;
    std::vector<int> main;
  };
  const std::vector<Case> cases = {{7, {10, 2}}, {5, {1, 6}}, {9, {4, 5}}, {3, {6, 7}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("up " + std::to_string(c.up) + " first " + std::to_string(c.main[0]));
    std::vector<int> seen = c.main;
    seen.push_back(c.up);
    const DeckView deck = FreshLess(seen);
    const ChoiceValues here = ValuesAtPrompt(deck, Hand(c.up, c.main));
    int n = 0;
    for (int r = 1; r <= RANKS; ++r) n += deck.unseen[static_cast<std::size_t>(r)];
    double hit = 0, dbl = 0;
    for (int r = 1; r <= RANKS; ++r) {
      const int left = deck.unseen[static_cast<std::size_t>(r)];
      if (left == 0) continue;
      DeckView after = deck;
      --after.unseen[static_cast<std::size_t>(r)];
      Situation s = Hand(c.up, c.main);
      s.main.push_back(r);
      const ChoiceValues next = ValuesAtPrompt(after, s);
      hit += static_cast<double>(left) / n * next.BestValue();
      dbl += static_cast<double>(left) / n * 2 * *next[PlayerAction::Stand];
    }
    ASSERT_TRUE(here[PlayerAction::Hit] && here[PlayerAction::Double]);
    EXPECT_NEAR(*here[PlayerAction::Hit], hit, 1e-12);
    EXPECT_NEAR(*here[PlayerAction::Double], dbl, 1e-12);
  }
}

// Standing is worth the showdown against the dealer's outcomes on the same deck.
TEST(OddsTest, AStandIsTheShowdownAgainstTheDealersOutcomes) {
  struct Case {
    int up;
    std::vector<int> main;
  };
  const std::vector<Case> cases = {{7, {10, 7}}, {1, {10, 9}}, {10, {12, 8}}, {4, {3, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("up " + std::to_string(c.up) + " first " + std::to_string(c.main[0]));
    std::vector<int> seen = c.main;
    seen.push_back(c.up);
    const DeckView deck = FreshLess(seen);
    const ChoiceValues v = ValuesAtPrompt(deck, Hand(c.up, c.main));
    const DealerTotals t = DealerOutcomes(deck, c.up, true);
    int total = 0;
    for (int r : c.main) total += ValueOfRank(r);
    double stand = t.bust * Showdown(total, BLACKJACK + 1);
    for (int d = DEALER_STANDS_FROM; d <= BLACKJACK; ++d) {
      stand += t.total[static_cast<std::size_t>(d - DEALER_STANDS_FROM)] * Showdown(total, d);
    }
    ASSERT_TRUE(v[PlayerAction::Stand]);
    EXPECT_NEAR(*v[PlayerAction::Stand], stand, 1e-12);
  }
}

TEST(OddsTest, NextRoundOnPlainDecks) {
  // Only tens: twenty against twenty, whatever the player does.
  DeckView tens;
  for (int r = 10; r <= 13; ++r) tens.unseen[static_cast<std::size_t>(r)] = 4;
  const RoundValue t = ValueOfNextRound(tens);
  EXPECT_NEAR(t.best, 0, EPS);
  EXPECT_NEAR(t.playerNatural, 0, EPS);
  EXPECT_NEAR(t.dealerNatural, 0, EPS);
  // Aces and tens: a natural is one ace and one ten among the two cards.
  DeckView at = tens;
  at.unseen[1] = 4;
  const RoundValue a = ValueOfNextRound(at);
  EXPECT_NEAR(a.playerNatural, 2.0 * 4 * 16 / (20 * 19), EPS);
  EXPECT_NEAR(a.dealerNatural, 2.0 * 4 * 16 / (20 * 19), EPS);
}

// Best play is worth at least any fixed way of playing, on a fresh deck and on one drawn down.
TEST(OddsTest, BestPlayBeatsFixedPolicies) {
  const Policy stand = [](const PolicyView&) { return PlayerAction::Stand; };
  const Policy dealer = [](const PolicyView& v) {
    return DealerDraws(v.total, v.softAces) ? PlayerAction::Hit : PlayerAction::Stand;
  };
  const Policy doubles = [](const PolicyView& v) {
    if (v.canSplit) return PlayerAction::Split;
    return v.canDouble ? PlayerAction::Double : PlayerAction::Stand;
  };
  DeckView late;
  const int left[RANKS + 1] = {0, 1, 2, 1, 0, 2, 1, 3, 1, 2, 2, 1, 0, 1};
  for (int r = 1; r <= RANKS; ++r) {
    late.unseen[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(left[r]);
    late.earlierSeen[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(4 - left[r]);
  }
  for (const DeckView& deck : {FreshDeck(), late}) {
    SCOPED_TRACE(deck.InDeck());
    const double best = ValueOfNextRound(deck).best;
    for (const Policy* p : {&stand, &dealer, &doubles}) {
      EXPECT_GE(best, ValueOfNextRoundWith(deck, *p) - 1e-12);
      EXPECT_GE(best, ValueOfNextRoundWith(deck, *p, true) - 1e-12);
    }
  }
}

// The fresh deck's figures: the naturals by counting, and the value in the range the
// simulator's long runs put the basic strategy in.
TEST(OddsTest, FreshDeckFigures) {
  const RoundValue v = ValueOfNextRound(FreshDeck());
  EXPECT_NEAR(v.playerNatural, 2.0 * 4 * 16 / (52 * 51), EPS);
  EXPECT_NEAR(v.dealerNatural, 2.0 * 4 * 16 / (52 * 51), EPS);
  EXPECT_GT(v.best, 0.030);
  EXPECT_LT(v.best, 0.040);
}

}  // namespace
}  // namespace dd::coach
