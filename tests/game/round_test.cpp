/*
 * Runs whole scripted games against a simulated console, keyboard, speaker and clock, and checks
 * what the wager prompt and the exit path leave behind. Each test builds a Scenario, sets the
 * balance, keys or timed events before running it, then reads the screen, the game state, the
 * sounds or the balance file. Now checks the screen as it stands at the end, while Saw also finds
 * text that has since been wiped. A run without enough input ends as ScriptDone at a waiting
 * prompt; leaving the game ends it as Exited.
 */
#include <gtest/gtest.h>

#include "game/cues.hpp"
#include "support/scenario.hpp"
#include "support/screen.hpp"

namespace dd {
namespace {

using test::Ended;
using test::Scenario;

TEST(PromptWager, ShowsTheBalanceLineInItsThreeForms) {
  struct Case {
    double balance;
    std::string line;
  };
  // The half values pin the rounding: 1234.5 must show as 1,235 and 0.5 as 1, where rounding
  // halves to even would give 1,234 and 0. Stars pad the amount so that each money line fills the
  // same 26 cells, and spaces do so for the even line.
  for (const Case& c :
       {Case{0, "YOU'RE EVEN               "}, Case{1234.5, "YOU'RE AHEAD £*******1,235"},
        Case{0.5, "YOU'RE AHEAD £***********1"}, Case{-250, "YOU'VE LOST £**********250"}}) {
    SCOPED_TRACE(c.line);
    Scenario s;
    s.Balance(c.balance);
    EXPECT_EQ(s.Run(), Ended::ScriptDone);
    EXPECT_EQ(s.Now(21, 54, 26), c.line) << c.balance;
    EXPECT_EQ(s.Now(22, 55, 7), "WAGER £");
  }
}

TEST(PromptWager, AnInvalidWagerShowsOneNoticeReturnsTheCardsAndAsksAgainInTheSameRound) {
  struct Case {
    std::string_view typed;
    std::string notice;
  };
  // Zero, empty input and a bare minus count as 0, and a negative amount has its own notice.
  // 100001 is the first value over the limit; the longer numbers check that size alone never turns
  // a wager into a valid one.
  const Case cases[] = {
      {"0\r", "BE SERIOUS"},
      {"\r", "BE SERIOUS"},
      {"-\r", "BE SERIOUS"},
      {"-000\r", "BE SERIOUS"},
      {"-5\r", "CHEAPSKATE"},
      {"-99999999999\r", "CHEAPSKATE"},
      {"100001\r", "HOUSE LIMIT IS £100,000"},
      {"4294967297\r", "HOUSE LIMIT IS £100,000"},  // would wrap to 1 in 32 bits
      {"99999999999999999\r", "HOUSE LIMIT IS £100,000"},
  };
  for (const Case& c : cases) {
    // Drops the final carriage return so that the trace stays on one line.
    SCOPED_TRACE("typed " + std::string(c.typed.substr(0, c.typed.size() - 1)));
    Scenario s;
    s.terminal.Type(c.typed);
    s.PlayRounds(-1);
    const GameState& st = s.game.state;
    EXPECT_TRUE(s.Saw(23, 55, c.notice)) << c.typed;
    EXPECT_EQ(st.roundNumber, 1u) << c.typed;
    EXPECT_EQ(s.Now(23, 55, 10), "          ") << "the prompt again wipes the notice";
  }
}

TEST(PromptWager, AfterAnInvalidWagerEveryCardIsBackAndThePromptReturnsTwoSecondsLater) {
  Scenario s;
  s.Keys({"0\r"});
  bool marked = false;
  double noticeAt = 0, promptAgainAt = 0;
  // Runs on each present, so it can plant state in mid-round and time the notice by the simulated
  // clock.
  s.terminal.onPresent = [&](const Console& c) {
    GameState& st = s.game.state;
    if (!marked && st.roundNumber == 1) {
      // Cards out since this round and an earlier one, and a draw that had missed.
      marked = true;
      st.cardRoundMark[7] = 1;
      // A reset that cleared only marks equal to the current round number, 1, would free card 7
      // but leave this one out.
      st.cardRoundMark[9] = 1000;
      st.missCount = 3;
    }
    if (noticeAt == 0 && test::Utf8(c.Text(23, 55, 10)) == "BE SERIOUS") noticeAt = s.clock.now;
    // The cells are blank before the notice too, so blanks count only once it has been seen. The
    // zero check keeps the first such moment; later frames would otherwise move it.
    if (noticeAt != 0 && promptAgainAt == 0 && c.Text(23, 55, 10) == std::string(10, ' ')) {
      promptAgainAt = s.clock.now;
    }
  };
  s.Run();
  EXPECT_TRUE(marked);
  EXPECT_EQ(s.game.state.cardRoundMark[7], 0u);
  EXPECT_EQ(s.game.state.cardRoundMark[9], 0u);
  EXPECT_EQ(s.game.state.missCount, 0);
  EXPECT_EQ(s.game.state.roundNumber, 1u);
  // Also fails if the notice never came, since both times then stay 0.
  EXPECT_GE(promptAgainAt - noticeAt, 2.0);
  EXPECT_LT(promptAgainAt - noticeAt, 2.5);
}

TEST(PromptWager, AValidWagerIsTakenAndTheLimitItselfIsValid) {
  // Leading zeros do not count towards the limit: 0100000 has seven digits but is still 100000.
  for (std::string_view typed : {"1\r", "100000\r", "0100000\r", "007\r"}) {
    SCOPED_TRACE("typed " + std::string(typed.substr(0, typed.size() - 1)));
    Scenario s;
    s.terminal.Type(typed);
    s.Run();
    EXPECT_FALSE(s.Saw(23, 55, "BE SERIOUS")) << typed;
    EXPECT_FALSE(s.Saw(23, 55, "HOUSE LIMIT")) << typed;
    EXPECT_GT(s.game.state.wager, 0) << typed;
  }
}

TEST(PromptWager, SoundsThePromptToneBeforeEveryPrompt) {
  Scenario s;
  s.Keys({"0\r"});
  s.Run();
  const auto highs = std::count_if(s.speaker.cues.begin(), s.speaker.cues.end(),
                                   [](const test::Cue& c) { return c.hz == HIGH_HZ; });
  // One tone for the first prompt and one for the prompt after the refused 0. It is a lower bound,
  // so other cues at the same pitch do no harm.
  EXPECT_GE(highs, 2);
}

TEST(ExitGame, EscAtTheWagerSavesAndLeavesTheFarewellInTheColoursFoundAtStart) {
  Scenario s;
  // ESC comes with 12 typed but not entered, so the saved balance must still be -37.5.
  s.Balance(-37.5).Keys({"12", "\x1b"});
  EXPECT_EQ(s.Run(), Ended::Exited);
  const Console& c = s.game.console;
  EXPECT_EQ(s.Now(1, 1, 62), "GOOD GAME???.... HA.  WE SHOULD HAVE PLAYED SNAP OR SOMETHING.");
  EXPECT_EQ(s.Now(5, 1, 43), "This Program Was Brought To You By MOLKWAY.");
  bool sawContributions = false;
  int ruleRow = 0;
  for (int row = 1; row <= 25; ++row) {
    if (c.Text(row, 1, 41) == "All Contributions And Cash Gifts Welcome.") sawContributions = true;
    // Console text is compared as raw single-byte cells, where C4 is the horizontal line
    // character. Rows count from 1, so 0 means no rule was found.
    if (c.Row(row) == std::string(80, '\xC4')) ruleRow = row;
  }
  EXPECT_TRUE(sawContributions);
  EXPECT_GT(ruleRow, 0) << "a rule of 80 cells";
  EXPECT_EQ(c.Attr(1, 1), 0x07);
  EXPECT_EQ(c.Attr(25, 80), 0x07);
  EXPECT_EQ(s.SavedFile(),
            "Edit the value of Balance# at the cost of your relationship with your PC!!!.\r\n"
            "Balance# = -37.5 \r\n\r\n");
}

TEST(ExitGame, F1DuringTheWelcomePauseSavesNothingAndLeavesTheFileAsItWas) {
  Scenario s;
  s.Balance(250);
  const std::string before = s.SavedFile();
  s.terminal.HotkeyAt(s.clock.now + 1.0, Hotkey::F1);
  EXPECT_EQ(s.Run(), Ended::Exited);
  EXPECT_EQ(s.SavedFile(), before);
}

// Behind the notice ESC did nothing while F1 left: now it leaves the same way, saving nothing
// in the intro (no balance is loaded yet) and the balance at the wager prompt.
TEST(ExitGame, EscBehindTheNoticeLeavesAsF1DoesThere) {
  // A balance file as no save writes it: a save shows in its text.
  const std::string found =
      "Edit the value of Balance# at the cost of your relationship with your PC!!!.\r\n"
      "Balance# =   -37.50\r\n";
  const std::string saved =
      "Edit the value of Balance# at the cost of your relationship with your PC!!!.\r\n"
      "Balance# = -37.5 \r\n\r\n";
  double atWager = 0;  // when the game first waits at the wager prompt
  {
    Scenario s;
    test::WriteFile(s.game.balancePath, found);
    ASSERT_EQ(s.Run(), Ended::ScriptDone);
    // The run stops when it needs a key, so its clock gives the time of the prompt. The cases
    // below reuse that time, which holds only because every scenario starts and advances its clock
    // alike.
    atWager = s.clock.now;
  }
  struct Case {
    const char* name;
    // Negative means one second after the wager prompt appears instead.
    double hiddenFrom;  // after the start
    std::string file;   // the balance file after the run
  };
  const Case cases[] = {
      {"in the intro", 1.0, found},
      {"at the wager prompt", -1.0, saved},
  };
  for (const Case& c : cases) {
    for (const bool esc : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (esc ? ", ESC" : ", F1"));
      Scenario s;
      test::WriteFile(s.game.balancePath, found);
      const double from = c.hiddenFrom < 0 ? atWager + 1.0 : s.clock.now + c.hiddenFrom;
      // Never shown again, so the key has to work while the game is still hidden.
      s.terminal.HideBetween(from, FOREVER);
      if (esc) {
        s.terminal.KeyAt(from + 30.0, "\x1b");
      } else {
        s.terminal.HotkeyAt(from + 30.0, Hotkey::F1);
      }
      EXPECT_EQ(s.Run(), Ended::Exited);
      // The game must leave at the very moment of the key, with no closing delay on the clock.
      EXPECT_NEAR(s.clock.now, from + 30.0, 1e-9);
      EXPECT_EQ(s.SavedFile(), c.file);
      EXPECT_EQ(s.Now(1, 1, 20), "GOOD GAME???.... HA.");
    }
  }
}

}  // namespace
}  // namespace dd
