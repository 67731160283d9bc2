// Every shortcut of the engine against its plain recursion, on random decks drawn down: the
// memo tables, the dealer's lists of final hands and their packed and tilted passes, the
// certificates after a reshuffle and the 52-card round all give what the tables-off recursion
// gives (Tuning::memoise off), and the dealer's lists what a card-by-card walk of the dealer's
// play gives, to 1e-12.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "odds/draws.hpp"
#include "odds/odds.hpp"
#include "rules/actions.hpp"
#include "rules/cards.hpp"
#include "rules/rules.hpp"

namespace dd::odds {
namespace {

constexpr double EPS = 1e-12;

struct Prompt {
  DeckView deck;
  Situation at;
  std::string name;
};

// A deck with `unseen` cards left of the 52 (the rest seen in earlier rounds), `earlierDown` of
// them earlier hole cards never turned up, and a prompt on it: an up card and two player cards
// dealt from it, the hole card out.
Prompt RandomPrompt(std::mt19937& rng, int unseen, int earlierDown, bool pairs) {
  for (;;) {
    std::vector<int> cards;
    for (int r = 1; r <= RANKS; ++r) {
      for (int k = 0; k < 4; ++k) cards.push_back(r);
    }
    std::shuffle(cards.begin(), cards.end(), rng);
    Prompt p;
    for (int i = 0; i < DECK_SIZE; ++i) {
      const auto r = static_cast<std::size_t>(cards[static_cast<std::size_t>(i)]);
      ++(i < unseen ? p.deck.unseen[r] : p.deck.earlierSeen[r]);
    }
    // The round's up card and player cards are the first of the unseen.
    const int up = cards[0], c1 = cards[1], c2 = cards[2];
    if (!pairs && ValueOfRank(c1) == ValueOfRank(c2)) continue;
    for (const int r : {up, c1, c2}) --p.deck.unseen[static_cast<std::size_t>(r)];
    p.deck.faceDownOut = 1 + earlierDown;
    p.deck.faceDownThisRound = 1;
    p.at.dealerUp = up;
    p.at.dealerNaturalRuledOut = true;
    p.at.main = {c1, c2};
    p.name = std::to_string(unseen) + " unseen, up " + std::to_string(up) + ", hand " +
             std::to_string(c1) + "," + std::to_string(c2);
    return p;
  }
}

void ExpectSame(const ChoiceValues& got, const ChoiceValues& want) {
  for (const ActionKey& k : ACTION_KEYS) {
    const PlayerAction a = k.action;
    SCOPED_TRACE(testing::PrintToString(a));
    ASSERT_EQ(got[a].has_value(), want[a].has_value());
    if (want[a]) {
      EXPECT_NEAR(*got[a], *want[a], EPS);
    }
  }
}

TEST(FastPathsTest, ThePromptsChoicesEqualThePlainRecursion) {
  std::mt19937 rng(20);
  Tuning plain;
  plain.memoise = false;
  struct Size {
    int unseen, earlierDown, prompts;
    bool pairs;
  };
  // Small decks, a reshuffle likely in the round; mid-size ones, where it is in reach of the
  // dealer's draws only. The split, hand by hand, on the small ones (without tables it is the
  // slow one).
  for (const Size size : {Size{10, 0, 12, true}, Size{14, 1, 12, true}, Size{20, 1, 10, false},
                          Size{26, 0, 10, false}, Size{34, 1, 6, false}}) {
    for (int i = 0; i < size.prompts; ++i) {
      const Prompt p = RandomPrompt(rng, size.unseen, size.earlierDown, size.pairs);
      SCOPED_TRACE(p.name);
      Engine engine;
      ExpectSame(*engine.ValuesAtPrompt(p.deck, p.at, Tuning{}),
                 *engine.ValuesAtPrompt(p.deck, p.at, plain));
    }
  }
}

// The exact split in pieces (each the split hand's play after one way the main hand ends, in
// the order of their cards) against the split walked whole, at pairs on decks small enough for
// a reshuffle in the round and on mid-size ones, and at the main hand's prompt after a split.
TEST(FastPathsTest, TheExactSplitInPiecesEqualsTheSplitWalkedWhole) {
  std::mt19937 rng(11);
  Tuning pieces;
  pieces.exactSplit = true;
  Tuning whole = pieces;
  whole.splitInPieces = false;
  for (const int unseen : {8, 10, 12, 14, 17}) {
    Prompt p;
    do {
      p = RandomPrompt(rng, unseen, unseen % 3 == 0 ? 1 : 0, true);
    } while (p.at.main[0] != p.at.main[1]);
    SCOPED_TRACE(p.name);
    Engine engine;
    const std::optional<ChoiceValues> fast = engine.ValuesAtPrompt(p.deck, p.at, pieces);
    ASSERT_TRUE(fast.has_value());
    ASSERT_TRUE((*fast)[PlayerAction::Split].has_value());
    ExpectSame(*fast, *engine.ValuesAtPrompt(p.deck, p.at, whole));
    // The main hand's prompt after the split, its second card the first of the unseen left.
    Prompt after = p;
    for (int r = 1; r <= RANKS; ++r) {
      auto& left = after.deck.unseen[static_cast<std::size_t>(r)];
      if (left > 1) {
        --left;
        after.at.splitDone = true;
        after.at.split = {p.at.main[1]};
        after.at.main = {p.at.main[0], r};
        break;
      }
    }
    SCOPED_TRACE("after the split");
    ExpectSame(*engine.ValuesAtPrompt(after.deck, after.at, pieces),
               *engine.ValuesAtPrompt(after.deck, after.at, whole));
  }
  // No card seen in earlier rounds (they are all out face down): a reshuffle brings nothing
  // back, the hole card keeps the check's tilt, and the main hand's prompts after it are pieces
  // of their own, played on by the shared tables.
  Prompt unseenBefore;
  unseenBefore.deck = FreshDeck();
  for (const int r : {6, 8, 8}) --unseenBefore.deck.unseen[static_cast<std::size_t>(r)];
  unseenBefore.deck.faceDownOut = 37;  // 12 cards left in the deck
  unseenBefore.deck.faceDownThisRound = 1;
  unseenBefore.at.dealerUp = 6;
  unseenBefore.at.dealerNaturalRuledOut = true;
  unseenBefore.at.main = {8, 8};
  Engine engine;
  ExpectSame(*engine.ValuesAtPrompt(unseenBefore.deck, unseenBefore.at, pieces),
             *engine.ValuesAtPrompt(unseenBefore.deck, unseenBefore.at, whole));
}

TEST(FastPathsTest, TheNextRoundEqualsThePlainRecursion) {
  std::mt19937 rng(7);
  Tuning plain;
  plain.memoise = false;
  for (const int unseen : {6, 10}) {
    const Prompt p = RandomPrompt(rng, unseen + 3, 0, true);
    // The wager prompt: the three cards of the prompt back among the earlier rounds' cards.
    DeckView deck = p.deck;
    deck.faceDownOut = deck.faceDownThisRound = 0;
    for (const int r : {p.at.dealerUp, p.at.main[0], p.at.main[1]}) {
      ++deck.earlierSeen[static_cast<std::size_t>(r)];
    }
    SCOPED_TRACE(unseen);
    Engine engine;
    const RoundValue fast = *engine.ValueOfNextRound(deck, Tuning{});
    const RoundValue slow = *engine.ValueOfNextRound(deck, plain);
    EXPECT_NEAR(fast.best, slow.best, EPS);
    EXPECT_NEAR(fast.playerNatural, slow.playerNatural, EPS);
    EXPECT_NEAR(fast.dealerNatural, slow.dealerNatural, EPS);
  }
}

// The dealer played card by card from its hand (up card and hole card): each card from the
// deck, or a reshuffle that brings back the earlier rounds' cards (at most one in a round).
struct Walk {
  struct {
    std::array<double, 5> total{};  // 17 to 21
    double bust = 0;
  } out;
  std::array<int, CLASSES + 1> earlier{};
  int earlierDown = 0;
  void Play(int side, std::array<int, CLASSES + 1> x, int total, int soft, double p) {
    while (total > BLACKJACK && soft > 0) {
      total -= 10;
      --soft;
    }
    if (total > BLACKJACK) {
      out.bust += p;
      return;
    }
    // The dealer stands from 17 but hits a soft 17.
    if (total > 17 || (total == 17 && soft == 0)) {
      out.total[static_cast<std::size_t>(total - 17)] += p;
      return;
    }
    int n = 0;
    for (int c = 1; c <= CLASSES; ++c) n += x[static_cast<std::size_t>(c)];
    const double reshuffle = side == 1 ? 0 : detail::ReshuffleChance(n - earlierDown);
    for (int c = 1; c <= CLASSES && reshuffle < 1; ++c) {
      const auto i = static_cast<std::size_t>(c);
      if (x[i] == 0) continue;
      auto after = x;
      --after[i];
      Play(side, after, total + (c == 1 ? 11 : c), soft + (c == 1), p * (1 - reshuffle) * x[i] / n);
    }
    if (reshuffle > 0) {
      for (int c = 1; c <= CLASSES; ++c)
        x[static_cast<std::size_t>(c)] += earlier[static_cast<std::size_t>(c)];
      Play(1, x, total, soft, p * reshuffle);
    }
  }
};

TEST(FastPathsTest, TheDealersTotalsEqualACardByCardWalk) {
  std::mt19937 rng(3);
  for (const int unseen : {8, 12, 18, 24, 30, 40, 52}) {
    for (int i = 0; i < 4; ++i) {
      const int earlierDown = i % 2;
      const Prompt p = RandomPrompt(rng, unseen, earlierDown, true);
      SCOPED_TRACE(p.name);
      Walk walk;
      walk.earlierDown = earlierDown;
      std::array<int, CLASSES + 1> x{};
      for (int r = 1; r <= RANKS; ++r) {
        x[static_cast<std::size_t>(ClassOfRank(r))] += p.deck.unseen[static_cast<std::size_t>(r)];
        walk.earlier[static_cast<std::size_t>(ClassOfRank(r))] +=
            p.deck.earlierSeen[static_cast<std::size_t>(r)];
      }
      // The hole card, with no natural (the check ruled it out), from the unseen cards.
      const int up = ClassOfRank(p.at.dealerUp);
      const auto value = [](int cls) { return cls == 1 ? 11 : cls; };
      const auto natural = [&](int hole) {
        return IsNatural(value(up) + value(hole), (up == 1) + (hole == 1));
      };
      double w = 0;
      for (int h = 1; h <= CLASSES; ++h) {
        if (!natural(h)) w += x[static_cast<std::size_t>(h)];
      }
      for (int h = 1; h <= CLASSES; ++h) {
        const auto hole = static_cast<std::size_t>(h);
        if (x[hole] == 0 || natural(h)) continue;
        auto after = x;
        --after[hole];
        walk.Play(0, after, value(up) + value(h), (up == 1) + (h == 1), x[hole] / w);
      }
      const DealerTotals got = DealerOutcomes(p.deck, p.at.dealerUp, true);
      for (std::size_t k = 0; k < got.total.size(); ++k) {
        EXPECT_NEAR(got.total[k], walk.out.total[k], EPS) << 17 + k;
      }
      EXPECT_NEAR(got.bust, walk.out.bust, EPS);
      EXPECT_EQ(got.natural, 0);
    }
  }
}

}  // namespace
}  // namespace dd::odds
