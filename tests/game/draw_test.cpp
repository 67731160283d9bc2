#include "game/draw.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck/deck.hpp"
#include "game/game.hpp"
#include "screen/layout.hpp"
#include "support/fakes.hpp"
#include "support/screen.hpp"

namespace dd {
namespace {

using test::Utf8;

// Counts the picks the draw takes, so a test can tell when in the draw something happened.
class CountingRandom final : public Random {
 public:
  explicit CountingRandom(test::StackedDeck& deck) : deck_(deck) {}
  double Next() override {
    ++picks;
    return deck_.Next();
  }
  int picks = 0;

 private:
  test::StackedDeck& deck_;
};

// A game on the fakes with a fresh deck, inside round 1, drawing into the main hand.
struct DeckTable {
  DeckTable() {
    InitDeck(game.state);
    game.state.roundNumber = 1;
    game.state.currentHand = MAIN_HAND;
    game.console.SetColor(GREEN, BLACK);
    terminal.onPresent = [this](const Console& c) {
      if (Utf8(c.Text(MESSAGE_ROW, 18, 14)) == "*I RESHUFFLED*") {
        shownAt.push_back(clock.now);
        picksWhenShown.push_back(random.picks);
        missCountWhenShown = game.state.missCount;
        messageAttr = c.Attr(MESSAGE_ROW, 18);
      }
    };
  }
  void Stack(std::vector<int> picks) { deck.Stack(std::move(picks)); }
  // Cards out of the deck since an earlier round.
  void TakeOutEarlier(int from, int to, std::uint32_t round) {
    for (int k = from; k <= to; ++k) game.state.cardRoundMark[k] = round;
  }

  test::VirtualClock clock;
  test::ScriptedTerminal terminal{clock};
  test::RecordingSpeaker speaker{clock};
  test::StackedDeck deck;
  CountingRandom random{deck};
  Game game{Services{terminal, clock, speaker, random}};
  std::vector<double> shownAt;
  std::vector<int> picksWhenShown;
  int missCountWhenShown = -1;
  std::uint8_t messageAttr = 0;
};

TEST(DrawCard, AFreshDeckDrawsOnTheFirstPickThatIsNotZero) {
  DeckTable t;
  t.Stack({0, 0, 17});
  DrawCard(t.game);
  const GameState& s = t.game.state;
  EXPECT_EQ(s.currentCard, 17);
  EXPECT_EQ(t.random.picks, 3);
  EXPECT_EQ(s.missCount, 0);
  for (int k = 1; k <= DECK_SIZE; ++k) {
    EXPECT_EQ(s.cardRoundMark[k], k == 17 ? 1u : 0u) << k;
  }
  EXPECT_TRUE(t.shownAt.empty());
  EXPECT_EQ(s.cardValue, 4);  // 4 of diamonds
}

TEST(DrawCard, PicksOfZeroAreThrownBackWithoutCountingAsMisses) {
  DeckTable t;
  t.TakeOutEarlier(1, 20, 0xBEEF);
  t.game.state.roundNumber = 3;
  // 49 misses with 30 zero picks among them: 79 throws, but one short of a reshuffle.
  std::vector<int> picks;
  for (int i = 0; i < 49; ++i) {
    picks.push_back(1 + i % 20);
    if (i < 30) picks.push_back(0);
  }
  picks.push_back(33);
  t.Stack(picks);
  DrawCard(t.game);
  EXPECT_EQ(t.game.state.currentCard, 33);
  EXPECT_EQ(t.game.state.missCount, 0);
  EXPECT_TRUE(t.shownAt.empty()) << "zero picks must not count towards the 50";
  EXPECT_EQ(t.game.state.cardRoundMark[5], 0xBEEFu) << "no reshuffle returned the cards";
}

TEST(DrawCard, FiftyMissesInOneDrawReshuffleAndKeepThisRoundsCardsOut) {
  DeckTable t;
  GameState& s = t.game.state;
  s.roundNumber = 7;
  t.TakeOutEarlier(1, DECK_SIZE, 6);  // the deck is empty...
  t.TakeOutEarlier(40, 42, 7);        // ...and three of its cards are on the table this round
  s.cardRoundMark[10] = 2;
  // 50 misses (the 50th on card 9, of an earlier round), zero picks in between; after the
  // reshuffle a card of this round, still out, and then card 9, now back.
  std::vector<int> picks;
  for (int i = 0; i < 49; ++i) {
    picks.push_back(i % 2 ? 41 : 3);
    if (i % 10 == 0) picks.push_back(0);
  }
  picks.push_back(9);
  const int throwsToReshuffle = static_cast<int>(picks.size());
  picks.insert(picks.end(), {40, 0, 9});
  t.Stack(picks);
  const double before = t.clock.now;

  DrawCard(t.game);

  ASSERT_EQ(t.shownAt.size(), 1u) << "one reshuffle";
  EXPECT_EQ(t.picksWhenShown[0], throwsToReshuffle) << "exactly on the 50th miss";
  EXPECT_EQ(t.missCountWhenShown, 0);
  EXPECT_EQ(t.messageAttr, 0x0C) << "light red on black";
  EXPECT_EQ(s.currentCard, 9);
  EXPECT_EQ(t.random.picks, throwsToReshuffle + 3);
  EXPECT_DOUBLE_EQ(t.clock.now - before, 2.0) << "the message stands for one pause";
  EXPECT_EQ(Utf8(t.game.console.Text(MESSAGE_ROW, 18, 17)), std::string(17, ' '));
  EXPECT_EQ(t.game.console.CurrentAttr(), 0x02);
  for (int k = 1; k <= DECK_SIZE; ++k) {
    const std::uint32_t expected = (k == 9 || (k >= 40 && k <= 42)) ? 7u : 0u;
    EXPECT_EQ(s.cardRoundMark[k], expected) << "card " << k;
  }
  EXPECT_EQ(s.missCount, 0);
}

TEST(DrawCard, AnEmptyDeckReshufflesWithinTheDrawAndNeverGivesACardOfThisRound) {
  // Whatever the picks: with every card out, the draw reshuffles once and then gives a card
  // that was not on the table.
  for (std::uint64_t seed : {1u, 2u, 3u, 99u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    DeckTable t;
    GameState& s = t.game.state;
    s.roundNumber = 4;
    t.TakeOutEarlier(1, DECK_SIZE, 3);
    t.TakeOutEarlier(1, 26, 4);
    test::StackedDeck seeded({}, seed);
    CountingRandom random(seeded);
    Game game{Services{t.terminal, t.clock, t.speaker, random}};
    game.state = s;
    game.state.currentHand = DEALER_HAND;
    DrawCard(game);
    EXPECT_GT(game.state.currentCard, 26) << seed;
    EXPECT_EQ(game.state.cardRoundMark[game.state.currentCard], 4u);
    for (int k = 1; k <= 26; ++k) EXPECT_EQ(game.state.cardRoundMark[k], 4u) << k;
  }
}

TEST(DealCard, AddsTheValueAndNeverSoftensTwoAcesMakeTwentyTwo) {
  DeckTable t;
  GameState& s = t.game.state;
  t.game.round.playerCardCount = 1;
  t.Stack({1, 27});
  s.cardRow = 11;
  s.cardCol = 2;
  DealCard(t.game);
  s.cardCol = 8;
  DealCard(t.game);
  EXPECT_EQ(s.handTotal[MAIN_HAND], 22);
  EXPECT_EQ(s.softAces[MAIN_HAND], 2);
  EXPECT_EQ(Utf8(t.game.console.Text(10, 4, 5)), "    A");
  EXPECT_EQ(Utf8(t.game.console.Text(13, 10, 5)), "  ♥  ");
}

TEST(DealCard, TheHoleCardIsCountedAtOnceButNotShown) {
  DeckTable t;
  GameState& s = t.game.state;
  s.currentHand = DEALER_HAND;
  t.game.round.hideNextCard = 1;
  t.Stack({12});  // queen of spades
  s.cardRow = 3;
  s.cardCol = 8;
  const Console before = t.game.console;
  DealCard(t.game);
  EXPECT_EQ(s.handTotal[DEALER_HAND], 10);
  EXPECT_EQ(s.cardRoundMark[12], 1u) << "out of the deck";
  EXPECT_EQ(t.game.round.hideNextCard, 0) << "the flag is for one card";
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    EXPECT_EQ(t.game.console.Row(row), before.Row(row)) << "nothing drawn, row " << row;
  }
  t.Stack({13});
  s.cardCol = 14;
  DealCard(t.game);
  EXPECT_EQ(Utf8(t.game.console.Text(2, 16, 5)), "    K") << "the next card shows";
}

}  // namespace
}  // namespace dd
