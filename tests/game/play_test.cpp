// Whole rounds on the fakes: stacked cards, scripted keys, the virtual clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "game/cues.hpp"
#include "support/cards.hpp"
#include "support/scenario.hpp"
#include "support/screen.hpp"

namespace dd {
namespace {

using test::Ended;
using test::Scenario;

using namespace test;  // card numbers: A, K, S(rank), H(rank), ...

const std::string PROMPT = "◄── PLAY ";

// Deals the cards (dealer up, hole, player first, player second, then in order), types each
// key text one key at a time, and plays the rounds; every key must have been asked for.
void Play(Scenario& s, std::vector<int> cards, const std::vector<std::string>& keys,
          int rounds = 1) {
  s.Dealing(std::move(cards));
  for (const std::string& k : keys) s.terminal.Type(k);
  EXPECT_EQ(s.PlayRounds(rounds), Ended::RoundsDone);
  EXPECT_TRUE(s.terminal.ScriptDone()) << "a key was never asked for";
}

// The first presented screen from `from` on that shows text at row, col; -1 if none does.
int Shown(const Scenario& s, int row, int col, std::string_view text, int from = 0) {
  int cells = 0;
  for (unsigned char c : text) cells += (c & 0xC0) != 0x80;
  for (int i = from; i < static_cast<int>(s.screens.size()); ++i) {
    if (test::Utf8(s.screens[static_cast<std::size_t>(i)].Text(row, col, cells)) == text) return i;
  }
  return -1;
}

const Console& Screen(const Scenario& s, int index) {
  return s.screens.at(static_cast<std::size_t>(index));
}

std::string Blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

// ---------------------------------------------------------------------------------------------
// Naturals

TEST(Natural, WasPaidHalfTheWagerInsteadOfThreeToTwo) {
  struct Case {
    const char* name;
    std::vector<int> cards;
    std::string wager;
    double balance;
    std::string holeTop;  // top row of the hole card once it is turned up
  };
  const Case cases[] = {
      {"ace first", {S(9), D(7), H(A), C(K)}, "10\r", 15.0, "    7"},
      {"ten first, odd wager", {S(9), D(7), C(Q), H(A)}, "7\r", 10.5, "    7"},
      // The dealer shows an ace and holds a ten as well: no insurance, the natural is paid.
      {"against a dealer natural", {S(A), D(K), H(A), C(K)}, "10\r", 15.0, "    K"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    Play(s, c.cards, {c.wager});
    EXPECT_DOUBLE_EQ(s.game.state.Balance, c.balance) << c.wager;
    EXPECT_TRUE(s.Saw(13, 16, "*BLACKJACK*"));
    EXPECT_TRUE(s.Saw(9, 10, "I DEALT WRONG AGAIN!"));
    EXPECT_FALSE(s.Saw(9, 12, "INSURANCE"));
    EXPECT_FALSE(s.Saw(9, 22, "**I HAVE BLACKJACK**"));
    EXPECT_EQ(s.Now(2, 10, 5), c.holeTop) << "the hole card is turned up";
    EXPECT_EQ(Shown(s, 13, 16, PROMPT), -1) << "no decision to make";
  }
}

TEST(Natural, APairOfAcesCountsTwelveWithOneSoftAceAndIsPlayed) {
  struct Case {
    const char* name;
    std::vector<int> cards;
    std::vector<std::string> keys;
    bool insuranceOffered;
  };
  const Case cases[] = {
      {"against a 9 up", {S(9), D(8), H(A), C(A)}, {"10\r", "\r"}, false},
      {"against an ace up", {S(A), D(8), H(A), C(A)}, {"10\r", "n", "\r"}, true},  // soft 19
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    Play(s, c.cards, c.keys);
    EXPECT_FALSE(s.Saw(13, 16, "*BLACKJACK*"));
    EXPECT_EQ(s.Saw(9, 12, "INSURANCE"), c.insuranceOffered);
    EXPECT_NE(Shown(s, 13, 16, PROMPT), -1);
    EXPECT_EQ(s.Now(11, 15, 5), "TOTAL");
    EXPECT_EQ(s.Now(14, 15, 4), " 12 ");
    EXPECT_EQ(s.game.state.softAces[MAIN_HAND], 1);
    EXPECT_DOUBLE_EQ(s.game.state.Balance, -10.0);
  }
}

// ---------------------------------------------------------------------------------------------
// Insurance

TEST(Insurance, TakenWonLostOrDeclinedMovesTheBalanceByTheHalfStake) {
  struct Case {
    const char* name;
    std::vector<int> cards;
    std::vector<std::string> keys;
    double balance;       // after the whole round
    std::string message;  // at 9, 8; empty when declined
    bool dealerNatural;
  };
  const Case cases[] = {
      // +10 on the insurance, -10 on the hand.
      {"won", {S(A), D(K), H(8), C(9)}, {"10\r", "y"}, 0.0, "YOU WIN £      5 ON INSURANCE", true},
      {"won, odd wager",
       {S(A), D(Q), H(8), C(9)},
       {"5\r", "Y"},
       0.0,
       "YOU WIN £      3 ON INSURANCE",
       true},
      // Dealer's soft 20 against the player's 20: a push, so only the half stake goes.
      {"lost",
       {S(A), D(9), H(K), C(Q)},
       {"7\r", "y", "\r"},
       -3.5,
       "YOU LOST £      4 ON INSURANCE",
       false},
      // Ace in the hole: 22 is no natural, the dealer counts 12, draws a 7 and pushes on 19.
      {"lost to two aces",
       {S(A), D(A), H(K), C(9), S(7)},
       {"10\r", "y", "\r"},
       -5.0,
       "YOU LOST £      5 ON INSURANCE",
       false},
      {"declined n", {S(A), D(K), H(8), C(9)}, {"10\r", "n"}, -10.0, "", true},
      {"declined N", {S(A), D(9), H(K), C(Q)}, {"10\r", "N", "\r"}, 0.0, "", false},
      {"declined RETURN", {S(A), D(9), H(K), C(Q)}, {"10\r", "\r", "\r"}, 0.0, "", false},
      {"declined other", {S(A), D(9), H(K), C(Q)}, {"10\r", "x", "\r"}, 0.0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    Play(s, c.cards, c.keys);
    EXPECT_DOUBLE_EQ(s.game.state.Balance, c.balance) << c.name;
    const int offer = Shown(s, 9, 12, "INSURANCE.......    ?????");
    ASSERT_NE(offer, -1) << c.name;
    EXPECT_EQ(Screen(s, offer).Attr(9, 12), 0x0C) << "light red";
    EXPECT_EQ(Screen(s, offer).Attr(9, 31), 0x0C);
    for (int col = 32; col <= 36; ++col) EXPECT_EQ(Screen(s, offer).Attr(9, col), 0x8C) << col;
    if (c.message.empty()) {
      EXPECT_FALSE(s.Saw(9, 8, "YOU WIN")) << c.name;
      EXPECT_FALSE(s.Saw(9, 8, "YOU LOST")) << c.name;
    } else {
      const int result = Shown(s, 9, 8, c.message);
      ASSERT_NE(result, -1) << c.name;
      EXPECT_EQ(Screen(s, result).Attr(9, 8), 0x02) << "green on black";
    }
    EXPECT_EQ(s.Saw(9, 22, "**I HAVE BLACKJACK**"), c.dealerNatural) << c.name;
    // Without a dealer natural the player's turn follows, with the row wiped from column 8.
    const int prompt = Shown(s, 13, 16, PROMPT);
    EXPECT_EQ(prompt != -1, !c.dealerNatural) << c.name;
    if (prompt != -1) {
      EXPECT_EQ(test::Utf8(Screen(s, prompt).Text(9, 3, 50)), Blanks(50)) << c.name;
    }
  }
}

TEST(Insurance, AnAltOrCtrlKeyIsAnAnswerThatDeclinesIt) {
  // As terminals send them, through the decoder: a key that types no character is no "Y".
  for (const std::string bytes : {"\x1by", "\x1bY", "\x1b[1;5D", "\x1b\x7f"}) {
    SCOPED_TRACE("ESC and " + test::Utf8(bytes.substr(1)));
    Scenario s;
    s.Dealing({S(A), D(9), H(K), C(Q)});
    s.terminal.Type("10\r");
    for (const std::string& k : test::DecodedKeys(bytes)) s.terminal.TypeKey(k);
    s.terminal.Type("\r");  // stands on 20 against the dealer's soft 20
    EXPECT_EQ(s.PlayRounds(1), Ended::RoundsDone);
    EXPECT_TRUE(s.terminal.ScriptDone());
    EXPECT_FALSE(s.Saw(9, 8, "YOU LOST"));
    EXPECT_DOUBLE_EQ(s.game.state.Balance, 0.0);
  }
}

// ---------------------------------------------------------------------------------------------
// The dealer's natural

TEST(DealerNatural, TakesTheMainStakeWithATenOrAnAceShowing) {
  struct Case {
    const char* name;
    std::vector<int> cards;
    std::vector<std::string> keys;
    bool offered;
    std::string holeTop;
  };
  const Case cases[] = {
      {"a king up", {S(K), D(A), H(9), C(8)}, {"10\r"}, false, "    A"},
      {"an ace up", {S(A), D(J), H(9), C(8)}, {"10\r", "N"}, true, "    J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    Play(s, c.cards, c.keys);
    EXPECT_DOUBLE_EQ(s.game.state.Balance, -10.0);
    EXPECT_EQ(s.Saw(9, 12, "INSURANCE"), c.offered);
    EXPECT_TRUE(s.Saw(9, 22, "**I HAVE BLACKJACK**"));
    EXPECT_EQ(s.Now(2, 10, 5), c.holeTop);
    EXPECT_TRUE(s.Saw(9, 12, "I USUALLY CRUNCH YOUR NUMBERS")) << "remark 0 at the start";
    EXPECT_EQ(Shown(s, 13, 16, PROMPT), -1) << "the player never plays";
    EXPECT_FALSE(s.Saw(5, 15, "TOTAL"));
  }
}

TEST(DealerNatural, AceUpAndAceInTheHoleIsTwelveAndTheDealerDrawsOn) {
  // 12 with one soft ace, a 5 makes a soft 17 that draws again, the king makes it a hard 17.
  Scenario s;
  Play(s, {S(A), D(A), H(9), C(8), S(5), S(K)}, {"10\r", "\r", "\r"});
  EXPECT_FALSE(s.Saw(9, 22, "**I HAVE BLACKJACK**"));
  EXPECT_NE(Shown(s, 13, 16, PROMPT), -1);
  EXPECT_EQ(s.game.round.dealerCardCount, 4);
  EXPECT_EQ(s.Now(5, 27, 5), "TOTAL");
  EXPECT_EQ(s.Now(7, 27, 4), " 17 ");
  EXPECT_TRUE(s.Saw(9, 24, "WE PUSH"));
  EXPECT_DOUBLE_EQ(s.game.state.Balance, 0.0);
}

TEST(DealerNatural, TheRemarkFollowsTheIndexAnEarlierRoundLeft) {
  // Round 1: the player stands on 18 (18 mod 5 = 3) and pushes; round 2: the dealer's natural.
  Scenario s;
  Play(s, {S(K), D(8), H(10), C(8), S(Q), D(A), H(5), C(6)}, {"10\r", "\r", "10\r"}, 2);
  EXPECT_TRUE(s.Saw(9, 22, "**I HAVE BLACKJACK**"));
  EXPECT_TRUE(s.Saw(9, 12, "SOMEONE HAS TO WIN"));
  EXPECT_FALSE(s.Saw(9, 12, "I USUALLY CRUNCH YOUR NUMBERS"));
  EXPECT_DOUBLE_EQ(s.game.state.Balance, -10.0);
}

// ---------------------------------------------------------------------------------------------
// The player's turn

TEST(PlayerTurn, ABustHandLosesAndTheDealerNeitherDrawsNorShowsATotal) {
  Scenario s;
  // The dealer's 16 would draw the 5 of spades.
  Play(s, {S(10), D(6), H(10), C(6), S(K), S(5)}, {"10\r", "h"});
  EXPECT_TRUE(s.Saw(9, 16, "*** YOU BUST ***"));
  EXPECT_DOUBLE_EQ(s.game.state.Balance, -10.0);
  EXPECT_EQ(s.game.round.dealerCardCount, 2);
  EXPECT_EQ(s.game.state.cardRoundMark[S(5)], 0u) << "still in the deck";
  EXPECT_EQ(s.Now(2, 10, 5), "    6") << "the hole card is turned up all the same";
  EXPECT_FALSE(s.Saw(5, 15, "TOTAL"));
  EXPECT_EQ(s.Now(11, 21, 5), "TOTAL");
  EXPECT_EQ(s.Now(14, 21, 4), " 26 ");
  EXPECT_TRUE(s.Saw(9, 12, "MAYBE YOU NEED A SLOWER CPU")) << "26 mod 5 = 1";
}

TEST(PlayerTurn, SoftAcesCountOneOnlyWhenTheHandWouldBust) {
  struct Case {
    const char* name;
    std::vector<int> cards;  // the dealer holds 18 in every case
    std::vector<std::string> keys;
    int total;
    bool bust;
  };
  const Case cases[] = {
      {"soft 16 hit with a 9", {S(10), D(8), H(A), C(5), S(9)}, {"10\r", "h", "\r"}, 15, false},
      // A hand at 21 is prompted and may hit; a soft 21 and an ace come down to 12.
      {"soft 21 hit with an ace",
       {S(10), D(8), H(A), C(4), S(6), D(A)},
       {"10\r", "h", "H", "\r"},
       12,
       false},
      {"hard 21 hit with an ace",
       {S(10), D(8), H(10), C(5), S(6), D(A)},
       {"10\r", "h", "h"},
       22,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    Play(s, c.cards, c.keys);
    EXPECT_EQ(s.game.state.handTotal[MAIN_HAND], c.total) << c.name;
    EXPECT_EQ(s.Saw(9, 16, "*** YOU BUST ***"), c.bust) << c.name;
    EXPECT_DOUBLE_EQ(s.game.state.Balance, -10.0) << c.name;
  }
}

TEST(PlayerTurn, ADoubleDownDoublesTheStakeAndStandsAfterOneCard) {
  struct Case {
    std::string key;
    int card;
    std::string total;
    double balance;
  };
  // 5 and 6 against the dealer's 17.
  for (const Case& c : {Case{"d", S(2), " 13 ", -20.0}, Case{"D", S(9), " 20 ", 20.0}}) {
    SCOPED_TRACE("key " + c.key);
    Scenario s;
    Play(s, {S(10), D(7), H(5), C(6), c.card}, {"10\r", c.key});
    EXPECT_DOUBLE_EQ(s.game.state.Balance, c.balance) << c.key;
    EXPECT_EQ(s.game.state.handBet[MAIN_HAND], 20);
    EXPECT_EQ(Shown(s, 13, 22, PROMPT), -1) << "no prompt after the doubled card";
    EXPECT_EQ(s.Now(14, 21, 4), c.total);
  }
}

TEST(PlayerTurn, ARefusedDoubleOrSplitWarnsForAPauseAndPromptsAgain) {
  struct Case {
    std::vector<int> cards;  // the dealer holds 18 in every case
    std::vector<std::string> keys;
    std::string warning;
    int promptRow, promptCol;  // where the prompt comes back
    double balance;
  };
  const Case cases[] = {
      {{S(K), D(8), H(2), C(3), S(4)},
       {"10\r", "h", "D", "\r"},
       "TOO LATE TO DOUBLE",
       13,
       22,
       -10.0},
      {{S(K), D(8), H(10), C(K)}, {"10\r", "S", "\r"}, "THAT'S NO PAIR", 13, 16, 10.0},
      {{S(K), D(8), H(8), C(8), S(2)}, {"10\r", "h", "s", "\r"}, "NO SPLITS NOW     ", 13, 22, 0.0},
      // A second split on the main hand of a split round, then on the split hand.
      {{S(K), D(8), H(8), C(8), S(2), S(3)},
       {"10\r", "S", "S", "\r", "S", "\r"},
       "NO SPLITS NOW     ",
       21,
       16,
       -20.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    Scenario s;
    Play(s, c.cards, c.keys);
    const int warned = Shown(s, 9, 22, c.warning);
    ASSERT_NE(warned, -1) << c.warning;
    EXPECT_EQ(Screen(s, warned).Attr(9, 22), 0x0C) << "light red";
    const int again = Shown(s, c.promptRow, c.promptCol, PROMPT, warned + 1);
    ASSERT_NE(again, -1) << c.warning;
    EXPECT_EQ(test::Utf8(Screen(s, again).Text(9, 22, 18)), Blanks(18)) << "wiped";
    EXPECT_EQ(s.game.state.handBet[MAIN_HAND], 10) << "the stake is unchanged";
    EXPECT_DOUBLE_EQ(s.game.state.Balance, c.balance) << c.warning;
  }
}

TEST(PlayerTurn, StandingShowsTheTotalBesideTheHandsLastCard) {
  struct Case {
    std::vector<int> cards;  // the dealer's 17 stands on its two cards
    std::vector<std::string> keys;
    int row, col;  // of "TOTAL"; the number stands three rows below
    std::string total;
    int remarkIndex;
  };
  const Case cases[] = {
      {{S(10), D(7), H(10), C(8)}, {"10\r", "\r"}, 11, 15, " 18 ", 3},
      {{S(10), D(7), H(2), C(3), S(4)}, {"10\r", "h", "0"}, 11, 21, " 9 ", 4},
      {{S(10), D(7), H(9), C(9), S(2), S(3)}, {"10\r", "s", "\r", "\r"}, 19, 15, " 12 ", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("total" + c.total);
    Scenario s;
    Play(s, c.cards, c.keys);
    EXPECT_EQ(s.Now(c.row, c.col, 5), "TOTAL") << c.total;
    EXPECT_EQ(s.Now(c.row + 3, c.col, static_cast<int>(c.total.size())), c.total);
    EXPECT_EQ(s.game.state.remarkIndex, c.remarkIndex) << c.total;
    EXPECT_EQ(s.Now(5, 15, 5), "TOTAL") << "the dealer's beside its second card";
    EXPECT_EQ(s.Now(7, 15, 4), " 17 ");
  }
}

TEST(PlayerTurn, ThePromptBlinksYellowBesideTheLastCardAndGoesWithTheAction) {
  Scenario s;
  std::vector<double> presentedAt;
  auto record = s.terminal.onPresent;
  s.terminal.onPresent = [&](const Console& c) {
    presentedAt.push_back(s.clock.now);
    record(c);
  };
  Play(s, {S(10), D(7), H(2), C(3), S(4)}, {"10\r", "H", "\r"});
  const int first = Shown(s, 13, 16, PROMPT);
  ASSERT_NE(first, -1);
  for (int col = 16; col <= 24; ++col) EXPECT_EQ(Screen(s, first).Attr(13, col), 0x8E) << col;
  EXPECT_EQ(Screen(s, first).Attr(13, 25), 0x02);
  const int second = Shown(s, 13, 22, PROMPT, first + 1);
  ASSERT_NE(second, -1) << "after the third card, beside it";
  // The card stands for a pause, with the message row wiped, before it is judged.
  const int card = Shown(s, 10, 16, "    4", first + 1);
  ASSERT_NE(card, -1);
  EXPECT_LT(card, second);
  EXPECT_EQ(Shown(s, 13, 22, PROMPT, card), second);
  EXPECT_GE(presentedAt.at(static_cast<std::size_t>(second)) -
                presentedAt.at(static_cast<std::size_t>(card)),
            2.0);
  EXPECT_EQ(s.Now(13, 22, 9), Blanks(9)) << "erased after the stand";
  for (int col = 22; col <= 30; ++col) EXPECT_EQ(s.game.console.Attr(13, col), 0x02) << col;
}

TEST(PlayerTurn, TheWholePromptGoesWithTheActionKeyAndNoBlinkingCellStays) {
  // "◄── PLAY " is nine cells: the ninth, a blinking blank, must go with the other eight.
  struct Case {
    const char* name;
    std::vector<int> cards;
    std::vector<std::string> keys;  // the last one answers the prompt at row, col
    int row;
    int col;
  };
  const Case cases[] = {
      {"RETURN stands", {S(10), D(7), H(2), C(3)}, {"10\r", "\r"}, 13, 16},
      {"0 stands", {S(10), D(7), H(2), C(3)}, {"10\r", "0"}, 13, 16},
      {"H hits", {S(10), D(7), H(2), C(3), S(4)}, {"10\r", "H"}, 13, 16},
      {"D doubles", {S(10), D(7), H(2), C(3), S(4)}, {"10\r", "d"}, 13, 16},
      {"S splits", {S(10), D(7), H(8), C(8), S(2)}, {"10\r", "S"}, 13, 16},
      {"S refused: no pair", {S(10), D(7), H(2), C(3)}, {"10\r", "s"}, 13, 16},
      {"D refused on three cards", {S(10), D(7), H(2), C(3), S(4)}, {"10\r", "h", "D"}, 13, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.Dealing(c.cards);
    for (const std::string& k : c.keys) s.terminal.Type(k);
    s.Run();
    // The prompt answered is the first one shown there; the first screen after it without it
    // is the game's answer to the key.
    const int prompt = Shown(s, c.row, c.col, PROMPT);
    ASSERT_NE(prompt, -1);
    int answer = prompt + 1;
    while (answer < static_cast<int>(s.screens.size()) &&
           Utf8(Screen(s, answer).Text(c.row, c.col, 9)) == PROMPT) {
      ++answer;
    }
    ASSERT_LT(answer, static_cast<int>(s.screens.size()));
    const Console& after = Screen(s, answer);
    EXPECT_EQ(after.Text(c.row, c.col + 8, 1), " ") << "the ninth cell";
    EXPECT_EQ(after.Attr(c.row, c.col + 8), 0x02) << "the ninth cell: green on black";
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        EXPECT_EQ(after.Attr(row, col) & 0x80, 0) << "blinking at " << row << ", " << col;
      }
    }
  }
}

TEST(PlayerTurn, AltAndCtrlKeysAreNoActionAndRingTheBell) {
  // Through the decoder, as terminals send them: none is H, D, S or a stand, and each is
  // answered with the bell and the prompt again, before RETURN stands.
  struct Case {
    const char* key;
    std::string bytes;
  };
  const Case cases[] = {
      {"Alt+H", "\x1bh"},
      {"Alt+Shift+H", "\x1bH"},
      {"Alt+D",
       "\x1b"
       "d"},
      {"Alt+S", "\x1bs"},
      {"Alt+0",
       "\x1b"
       "0"},
      {"Alt+RETURN", "\x1b\r"},
      {"Alt+BACKSPACE", "\x1b\x7f"},
      {"Ctrl+Left", "\x1b[1;5D"},
      {"Alt+Left (rxvt)", "\x1b\x1b[D"},
      {"Alt+H (xterm's eighth bit)", "\xC3\xA8"},
      {"Ctrl+BACKSPACE", "\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Scenario s;
    s.Dealing({S(10), D(7), H(10), C(8)});
    s.terminal.Type("10\r");
    const std::vector<std::string> keys = test::DecodedKeys(c.bytes);
    EXPECT_EQ(keys.size(), 1u) << "one key";
    for (const std::string& k : keys) s.terminal.TypeKey(k);
    s.terminal.Type("\r");
    EXPECT_EQ(s.PlayRounds(1), Ended::RoundsDone);
    EXPECT_TRUE(s.terminal.ScriptDone());
    EXPECT_EQ(std::count_if(s.speaker.cues.begin(), s.speaker.cues.end(),
                            [](const test::Cue& cue) { return cue.hz == 0; }),
              1);
    EXPECT_EQ(s.game.round.playerCardCount, 2) << "no card was dealt: the hand stood on 18";
    EXPECT_EQ(s.game.state.Balance, 10) << "18 against the dealer's 17";
  }
}

TEST(PlayerTurn, AKeyThatIsNoActionRingsTheBellAndPromptsAgain) {
  Scenario s;
  s.Dealing({S(10), D(7), H(10), C(8)});
  s.terminal.Type("10\r");
  s.terminal.Type("x");
  s.terminal.TypeKey(test::Extended(75));  // left arrow
  s.terminal.Type("7");
  s.terminal.Type("0");  // the digit 0 stands like RETURN
  EXPECT_EQ(s.PlayRounds(1), Ended::RoundsDone);
  EXPECT_TRUE(s.terminal.ScriptDone());
  // Each bell is followed by the prompt's tone, for the prompt written again.
  int bells = 0;
  const auto& cues = s.speaker.cues;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    if (cues[i].hz != 0) continue;
    ++bells;
    ASSERT_LT(i + 1, cues.size());
    EXPECT_EQ(cues[i + 1].hz, HIGH_HZ);
  }
  EXPECT_EQ(bells, 3);
  EXPECT_FALSE(s.Saw(9, 22, "TOO LATE TO DOUBLE"));
  EXPECT_EQ(s.Now(14, 15, 4), " 18 ");
  EXPECT_DOUBLE_EQ(s.game.state.Balance, 10.0);
}

TEST(PlayerTurn, EscAtThePromptLeavesThroughTheFarewellWithTheBalanceSaved) {
  Scenario s;
  s.Balance(12.5);
  // Round 1 wins 10; round 2 ends at its first prompt, its stake never settled.
  s.Dealing({S(10), D(7), H(10), C(9), S(9), S(8), D(2), D(3)});
  s.Keys({"10\r", "\r", "50\r", "\x1b"});
  EXPECT_EQ(s.Run(), Ended::Exited);
  EXPECT_NE(Shown(s, 13, 16, PROMPT), -1);
  EXPECT_EQ(s.Now(1, 1, 17), "GOOD GAME???.... ");
  EXPECT_EQ(s.SavedFile(),
            "Edit the value of Balance# at the cost of your relationship with your PC!!!.\r\n"
            "Balance# =  22.5 \r\n\r\n");  // a blank for the sign
}

// A file no save could reach (here append-only) is refused at once: nothing drawn, no intro
// sat through, the file as it was.
TEST(StartUp, AFileNoSaveCouldReachIsRefusedBeforeAnythingIsDrawn) {
  Scenario s;
  s.Balance(5);
  const std::string before = s.SavedFile();
  const int fd = open(s.game.balancePath.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = FS_APPEND_FL;
  const bool appendOnly = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (!appendOnly) {
    close(fd);
    GTEST_SKIP() << "the append-only flag needs root and a file system that has it";
  }
  std::string message;
  try {
    s.Run();
  } catch (const FatalError& e) {
    message = e.what();
  }
  flags = 0;
  ioctl(fd, FS_IOC_SETFLAGS, &flags);
  close(fd);
  EXPECT_EQ(message, "cannot save " + s.game.balancePath +
                         ": it can be neither replaced nor rewritten: Operation not permitted");
  EXPECT_TRUE(s.screens.empty()) << "drawn before the refusal";
  EXPECT_EQ(s.SavedFile(), before);
}

// ---------------------------------------------------------------------------------------------
// Splits

TEST(Split, DealerSkippedDrawingWhenOnlyTheMainHandWasBust) {
  // 8 and 8 split against the dealer's 16; the main hand takes a king, the split hand a queen.
  struct Case {
    const char* name;
    std::vector<int> more;  // after the king: the main hand's hits, the queen, the split's hits
    std::vector<std::string> keys;
    bool dealerDraws;
    double balance;
  };
  const Case cases[] = {
      // The dealer draws the 3 of clubs to 19 whenever it draws.
      {"both stand", {C(Q), C(3)}, {"\r", "\r"}, true, -20.0},
      {"main stands, split bust", {C(Q), S(9), C(2)}, {"\r", "h"}, true, -10.0},  // 18 pushes 18
      // Against the dealer's two cards the split hand's 18 would beat 16; it loses to 19.
      {"main bust, split stands", {S(9), C(Q), C(3)}, {"h", "\r"}, true, -20.0},
      {"both bust", {S(9), C(Q), S(7), C(3)}, {"h", "h"}, false, -20.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    std::vector<int> cards = {S(10), D(6), H(8), C(8), H(K)};
    cards.insert(cards.end(), c.more.begin(), c.more.end());
    std::vector<std::string> keys = {"10\r", "S"};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    Play(s, cards, keys);
    EXPECT_DOUBLE_EQ(s.game.state.Balance, c.balance) << c.name;
    EXPECT_EQ(s.Now(2, 10, 5), "    6") << c.name << ": the hole card is turned up";
    EXPECT_EQ(s.Now(18, 4, 5), "    8") << "the pair's second card leads the bottom row";
    EXPECT_EQ(s.Now(18, 10, 5), "    Q") << "and the split hand's own second card";
    if (c.dealerDraws) {
      EXPECT_EQ(s.game.round.dealerCardCount, 3) << c.name;
      EXPECT_EQ(s.Now(5, 21, 5), "TOTAL") << c.name;
      EXPECT_EQ(s.Now(7, 21, 4), c.more.back() == C(3) ? " 19 " : " 18 ") << c.name;
    } else {
      EXPECT_EQ(s.game.round.dealerCardCount, 2) << c.name;
      EXPECT_EQ(s.game.state.cardRoundMark[C(3)], 0u) << "left in the deck";
      EXPECT_FALSE(s.Saw(5, 15, "TOTAL")) << c.name;
    }
  }
}

TEST(Split, SplitAcesStartAtElevenAndAnAceWithATenIsNoNatural) {
  Scenario s;
  // Ace and king on the main hand: 21, prompted and paid as a plain win.
  Play(s, {S(10), D(7), H(A), C(A), H(K), S(9)}, {"10\r", "s", "\r", "\r"});
  EXPECT_FALSE(s.Saw(13, 16, "*BLACKJACK*"));
  EXPECT_NE(Shown(s, 13, 16, PROMPT), -1);
  EXPECT_EQ(s.game.state.handTotal[MAIN_HAND], 21);
  EXPECT_EQ(s.game.state.handTotal[SPLIT_HAND], 20);
  EXPECT_DOUBLE_EQ(s.game.state.Balance, 20.0);
}

TEST(Split, EitherHandMayDoubleAndTheSplitHandIsPromptedAfterTheMainDoubled) {
  Scenario s;
  // 5 and 5: main 5+6 doubles onto 9 (20), split 5+4 doubles onto the king (19); dealer 17.
  Play(s, {S(10), D(7), H(5), C(5), S(6), S(9), D(4), D(K)}, {"10\r", "S", "D", "d"});
  EXPECT_NE(Shown(s, 21, 16, PROMPT), -1);
  EXPECT_EQ(s.game.state.handBet[MAIN_HAND], 20);
  EXPECT_EQ(s.game.state.handBet[SPLIT_HAND], 20);
  EXPECT_DOUBLE_EQ(s.game.state.Balance, 40.0);
}

// ---------------------------------------------------------------------------------------------
// Five-card hands

TEST(FiveCards, AFiveCardHandUnder21WinsTwiceTheWagerAndEndsTheRound) {
  Scenario s;
  // 2, 3, 2, 3, 4 = 14 against 16: the dealer neither draws nor shows a total.
  Play(s, {S(10), C(6), H(2), C(3), D(2), S(3), D(4), S(5)}, {"10\r", "h", "h", "h"});
  EXPECT_TRUE(s.Saw(9, 12, "*** YOU WIN WITH 5 CARDS ***"));
  EXPECT_DOUBLE_EQ(s.game.state.Balance, 20.0);
  EXPECT_EQ(s.Now(2, 10, 5), "    6");
  EXPECT_EQ(s.game.round.dealerCardCount, 2);
  EXPECT_FALSE(s.Saw(5, 15, "TOTAL"));
  EXPECT_FALSE(s.Saw(11, 33, "TOTAL"));
}

TEST(FiveCards, FiveCardsOfExactly21ArePromptedAndASixthUnder21Wins) {
  Scenario s;
  // 2, 3, 4, ace: 20; another ace: 21 with five cards, prompted; a 5: 16 with six cards.
  Play(s, {S(10), C(6), H(2), C(3), D(4), S(A), D(A), S(5)}, {"10\r", "h", "h", "h", "h"});
  EXPECT_NE(Shown(s, 13, 34, PROMPT), -1) << "the five-card 21 is prompted";
  EXPECT_TRUE(s.Saw(9, 12, "*** YOU WIN WITH 5 CARDS ***"));
  EXPECT_EQ(s.game.state.handTotal[MAIN_HAND], 16);
  EXPECT_DOUBLE_EQ(s.game.state.Balance, 20.0);
}

TEST(FiveCards, AWinInASplitRoundEndedTheRoundBeforeTheOtherHandWasSettled) {
  // 2 and 2 split. A five-card hand is 2, 3, 2, 3, 4; the other hand takes a king (12).
  const std::vector<int> five = {S(3), D(2), D(3), S(4)};
  struct Case {
    const char* name;
    std::vector<int> more;  // everything after the opening
    std::vector<std::string> keys;
    std::vector<int> dealer;  // up card and hole card
    bool dealerDraws;
    double balance;
  };
  auto join = [](std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const Case cases[] = {
      // +20 for five cards, then the split hand's 12 loses to the dealer's 17.
      {"main wins, split stands",
       join({five, {D(K)}}),
       {"h", "h", "h", "\r"},
       {S(10), C(7)},
       true,
       10.0},
      // The split hand busts: nothing is left for the dealer to play against.
      {"main wins, split bust",
       join({five, {D(K), H(10), H(5)}}),
       {"h", "h", "h", "h"},
       {S(10), C(6)},
       false,
       10.0},
      {"main stands, split wins",
       join({{D(K)}, five}),
       {"\r", "h", "h", "h"},
       {S(10), C(7)},
       true,
       10.0},
      {"main bust, split wins",
       join({{D(K), H(10)}, five, {H(5)}}),
       {"h", "h", "h", "h"},
       {S(10), C(6)},
       false,
       10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    std::vector<int> cards = c.dealer;
    cards.insert(cards.end(), {H(2), C(2)});
    cards.insert(cards.end(), c.more.begin(), c.more.end());
    std::vector<std::string> keys = {"10\r", "s"};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    Play(s, cards, keys);
    EXPECT_TRUE(s.Saw(9, 12, "*** YOU WIN WITH 5 CARDS ***")) << c.name;
    EXPECT_DOUBLE_EQ(s.game.state.Balance, c.balance) << c.name;
    EXPECT_NE(s.Now(18, 10, 5), Blanks(5)) << c.name << ": the split hand got its second card";
    EXPECT_EQ(s.Now(2, 10, 5), c.dealer[1] == C(7) ? "    7" : "    6") << c.name;
    if (c.dealerDraws) {
      EXPECT_EQ(s.Now(5, 15, 5), "TOTAL") << c.name;
      EXPECT_EQ(s.Now(7, 15, 4), " 17 ") << c.name;
    } else {
      EXPECT_FALSE(s.Saw(5, 15, "TOTAL")) << c.name;
      EXPECT_EQ(s.game.state.cardRoundMark[H(5)], 0u) << c.name << ": the dealer drew nothing";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The dealer's turn and settlement

TEST(DealerTurn, DrawsBelow17AndOnASoft17AndStandsOnAHard17OrASoft18) {
  struct Case {
    const char* name;
    std::vector<int> dealer;  // up card, hole card, then its draws
    int cards;
    std::string total;
    bool bust;
    double balance;  // the player stands on 19
  };
  const Case cases[] = {
      {"hard 17 stands", {S(10), D(7)}, 2, " 17 ", false, 10.0},
      {"soft 18 stands", {D(7), S(A)}, 2, " 18 ", false, 10.0},
      {"soft 19 stands", {D(8), S(A)}, 2, " 19 ", false, 0.0},
      {"16 draws", {S(10), D(6), S(4)}, 3, " 20 ", false, -10.0},
      {"soft 17 draws, 27 softens to a hard 17", {D(6), S(A), S(K)}, 3, " 17 ", false, 10.0},
      {"soft 17 draws an ace: soft 18", {D(6), S(A), D(A)}, 3, " 18 ", false, 10.0},
      {"softened under 17 draws on", {D(6), S(A), S(5), S(4), S(2)}, 5, " 18 ", false, 10.0},
      {"bust", {S(10), D(6), S(K)}, 3, " 26 ", true, 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    std::vector<int> cards = {c.dealer[0], c.dealer[1], H(10), C(9)};  // the player's 19
    cards.insert(cards.end(), c.dealer.begin() + 2, c.dealer.end());
    Play(s, cards, {"10\r", "\r"});
    EXPECT_EQ(s.game.round.dealerCardCount, c.cards) << c.name;
    const int col = 6 * c.cards - 4;
    EXPECT_EQ(s.Now(5, col + 7, 5), "TOTAL") << c.name;
    EXPECT_EQ(s.Now(7, col + 7, static_cast<int>(c.total.size())), c.total) << c.name;
    EXPECT_EQ(s.Now(6, col + 13, 8) == "*I BUST*", c.bust) << c.name;
    EXPECT_DOUBLE_EQ(s.game.state.Balance, c.balance) << c.name;
  }
}

TEST(Settlement, EqualTotalsPushAndTheWordsStayUntilTheRowIsCleared) {
  Scenario s;
  Play(s, {S(10), D(8), H(10), C(8)}, {"10\r", "\r"});
  EXPECT_EQ(s.Now(9, 24, 7), "WE PUSH") << "still there when the round ends";
  EXPECT_DOUBLE_EQ(s.game.state.Balance, 0.0);

  // In a split round the split hand's win clears the row before its remark.
  Scenario split;
  Play(split, {S(10), D(8), H(8), C(8), H(K), S(2), D(K)}, {"10\r", "S", "\r", "h", "\r"});
  EXPECT_TRUE(split.Saw(9, 24, "WE PUSH"));
  EXPECT_EQ(split.Now(9, 2, 51), Blanks(51));
  EXPECT_DOUBLE_EQ(split.game.state.Balance, 10.0);  // main 18 pushes, split 20 wins
}

TEST(Settlement, TheRemarkIsChosenByTheLastHandsTotalModFive) {
  struct Case {
    std::vector<int> cards;
    std::vector<std::string> keys;
    std::string remark;
    std::string notShown;
  };
  const Case cases[] = {
      // Against the dealer's 20: losses.
      {{S(10), D(K), H(10), C(5)}, {"10\r", "\r"}, "I USUALLY CRUNCH YOUR NUMBERS", ""},
      {{S(10), D(K), H(10), C(6)}, {"10\r", "\r"}, "MAYBE YOU NEED A SLOWER CPU", ""},
      {{S(10), D(K), H(10), C(7)}, {"10\r", "\r"}, "YOU CAN'T BEAT ME", ""},
      {{S(10), D(K), H(10), C(8)}, {"10\r", "\r"}, "SOMEONE HAS TO WIN", ""},
      {{S(10), D(K), H(10), C(9)}, {"10\r", "\r"}, "THANKS!", ""},
      // Against the dealer's 16 that busts on a king: wins.
      {{S(10), D(6), H(10), C(K), S(K)}, {"10\r", "\r"}, "THE CARDS HAVE TURNED AGAINST ME", ""},
      {{S(10), D(6), H(10), C(6), S(K)}, {"10\r", "\r"}, "I COULD LOSE MY JOB THIS WAY", ""},
      {{S(10), D(6), H(10), C(7), S(K)},
       {"10\r", "\r"},
       "CHEAT, THOSE ARE THOSE X-RAY GLASSES",
       ""},
      {{S(10), D(6), H(10), C(8), S(K)}, {"10\r", "\r"}, "YOU'RE LUCKY AGAIN", ""},
      {{S(10), D(6), H(10), C(9), S(K)}, {"10\r", "\r"}, "DON'T LOOK AT ME LIKE THAT", ""},
      // A split round: main 18, split 17; the split hand's 17 picks both remarks.
      {{S(10), D(6), H(8), C(8), H(K), S(9), S(K)},
       {"10\r", "S", "\r", "\r"},
       "CHEAT, THOSE ARE THOSE X-RAY GLASSES",
       "YOU'RE LUCKY AGAIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remark);
    Scenario s;
    Play(s, c.cards, c.keys);
    const int shown = Shown(s, 9, 12, c.remark);
    EXPECT_NE(shown, -1) << c.remark;
    if (!c.notShown.empty()) {
      EXPECT_FALSE(s.Saw(9, 12, c.notShown));
      EXPECT_NE(Shown(s, 9, 12, c.remark, shown + 1), -1) << "both hands' remarks";
      EXPECT_TRUE(s.Saw(6, 27, "*I BUST*"));
      EXPECT_DOUBLE_EQ(s.game.state.Balance, 20.0);
    }
  }
}

TEST(Deck, EarlierRoundsCardsStayOutUntilAnInvalidWagerReturnsThemAll) {
  struct Case {
    const char* name;
    std::vector<std::string> secondWager;
    std::vector<int> secondRound;  // picks; the ten of spades is out since round 1
    int upCard;
    int dealerTotal;
    std::uint32_t tenOfSpadesMark;
  };
  const Case cases[] = {
      {"drawn down", {"10\r"}, {S(10), D(2), D(3), H(A), C(K)}, D(2), 5, 1},
      {"after an invalid wager", {"0\r", "10\r"}, {S(10), D(3), H(A), C(K)}, S(10), 13, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    std::vector<int> cards = {S(10), D(7), H(10), C(9)};  // round 1: 19 beats 17
    cards.insert(cards.end(), c.secondRound.begin(), c.secondRound.end());
    std::vector<std::string> keys = {"10\r", "\r"};
    keys.insert(keys.end(), c.secondWager.begin(), c.secondWager.end());
    Play(s, cards, keys, 2);  // round 2 ends on the player's natural
    EXPECT_EQ(test::Utf8(Screen(s, static_cast<int>(s.screens.size()) - 1).Text(9, 10, 20)),
              "I DEALT WRONG AGAIN!")
        << c.name;
    const GameState& st = s.game.state;
    EXPECT_EQ(st.cardRoundMark[S(10)], c.tenOfSpadesMark) << c.name;
    EXPECT_EQ(st.cardRoundMark[c.upCard], 2u) << c.name << ": the dealer's up card";
    EXPECT_EQ(st.handTotal[DEALER_HAND], c.dealerTotal) << c.name;
    EXPECT_DOUBLE_EQ(st.Balance, 25.0) << c.name;
  }
}

TEST(Reshuffle, InTheMiddleOfARoundTheDeckComesBackLessTheCardsOnTheTable) {
  Scenario s;
  bool emptied = false;
  auto record = s.terminal.onPresent;
  s.terminal.onPresent = [&](const Console& c) {
    GameState& st = s.game.state;
    if (!emptied && st.roundNumber == 2) {
      // At the second wager prompt: every card but the four of the next opening is out.
      emptied = true;
      for (int k = 1; k <= DECK_SIZE; ++k) {
        if (k < S(2) || k > S(5)) st.cardRoundMark[k] = 1;
      }
    }
    record(c);
  };
  std::vector<int> cards = {S(10), D(8), H(10), C(8),   // round 1: a push
                            S(2),  S(3), S(4),  S(5)};  // round 2: dealer 5, player 9
  // The hit: 50 picks of cards out since the first round, with picks of 0 among them that
  // do not count.
  for (int i = 0; i < 50; ++i) {
    if (i % 7 == 0) cards.push_back(0);
    cards.push_back(i % 2 ? D(9) : C(K));
  }
  // After the reshuffle: a card of this round (a miss), then the king of hearts (19); the
  // dealer draws the ten of spades and the eight of diamonds from the first round (23).
  cards.insert(cards.end(), {S(2), H(K), S(10), D(8)});
  Play(s, cards, {"10\r", "\r", "10\r", "h", "\r"}, 2);
  ASSERT_TRUE(emptied);
  EXPECT_TRUE(s.Saw(9, 18, "*I RESHUFFLED*"));
  EXPECT_EQ(s.Now(10, 16, 5), "    K") << "the hit card, face up";
  EXPECT_EQ(s.Now(14, 21, 4), " 19 ");
  const GameState& st = s.game.state;
  for (int k : {S(2), S(3), S(4), S(5), H(K), S(10), D(8)}) {
    EXPECT_EQ(st.cardRoundMark[k], 2u) << k;
  }
  EXPECT_EQ(st.cardRoundMark[C(K)], 0u) << "back in the deck";
  EXPECT_EQ(st.cardRoundMark[H(10)], 0u) << "round 1's cards came back";
  EXPECT_TRUE(s.Saw(6, 33, "*I BUST*"));
  EXPECT_DOUBLE_EQ(st.Balance, 10.0);
}

}  // namespace
}  // namespace dd
