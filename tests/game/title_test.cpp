/*
 * Checks the title panel and the intro animation by what they leave on the screen, the speaker and
 * the clock. Most tests build a Table and call the drawing or the animation directly; the F1 test
 * runs the whole game instead, because it also looks at the exit and the balance file. Time is
 * virtual, so durations can be compared closely and a hotkey can be set for a chosen moment.
 */
#include <gtest/gtest.h>

#include "game/cues.hpp"
#include "game/intro.hpp"
#include "screen/layout.hpp"
#include "support/scenario.hpp"
#include "support/screen.hpp"

namespace dd {
namespace {

using test::Scenario;

// A table with its frame, as start-up has it just before the title panel.
struct Table {
  Scenario s;
  Table() {
    s.game.state.houseLimit = 100000;
    s.game.state.soundOn = 1;
    // A keyboard that is not armed ignores its hotkeys, and the F10 test would then hear every
    // tone.
    s.game.keyboard.ArmHotkeys();
    s.game.console.SetColor(GREEN, BLACK);
    s.game.console.ClearScreen();
    DrawFrame(s.game.console);
  }
};

TEST(TitlePanel, PanelAndSideLabelsAfterTheIntroAsAGoldenScreen) {
  Table t;
  DrawTitlePanel(t.s.game);
  EXPECT_TRUE(test::MatchesGolden(t.s.game.console, "title.txt"));
  const Console& c = t.s.game.console;
  for (int row = 2; row <= 18; ++row) {
    for (int col = 54; col <= 79; ++col) ASSERT_EQ(c.Attr(row, col), 0x60) << row << "," << col;
  }
  for (int row = 3; row <= 15; ++row) {
    if (row == 8 || row == 9) continue;
    EXPECT_EQ(c.Attr(row, 2), 0x02) << "side label at row " << row;
  }
  EXPECT_EQ(c.CurrentAttr(), 0x02) << "leaves green on black";
}

TEST(TitlePanel, TheBannerRunsDownAndUpInCarriedColourStepsAndNeverReachesColumn53) {
  Table t;
  std::vector<Console> steps;
  // Every Tick is a wait: the screen presented at each one is one banner step.
  t.s.terminal.onPresent = [&](const Console& c) { steps.push_back(c); };
  PlayIntroAnimation(t.s.game);
  ASSERT_GE(steps.size(), 36u);
  for (int i = 0; i < 36; ++i) {
    const Console& c = steps[static_cast<std::size_t>(i)];
    // Steps 0 to 22 go down the diagonal from row 2 to row 24, and steps 23 to 35 climb from row
    // 23, column 25 to row 11, column 37. There the 16 characters end at column 52, just short of
    // the frame line.
    const int row = i <= 22 ? i + 2 : 23 - (i - 23);
    const int col = i <= 22 ? i + 2 : (i - 23) + 25;
    EXPECT_EQ(c.Text(row, col, 16), "HOUSE vs. PLAYER") << "step " << i;
    const int colourStep = i % 7 + 1;  // 1..7 and round again, carried from the run down
    // The high bit is the blink bit and adding 8 picks the bright colours: step 0 gives 0x89, step
    // 22 0x8A and step 23 0x8B, with no restart at the turn.
    EXPECT_EQ(c.Attr(row, col), 0x80 | (colourStep + 8)) << "step " << i;
    for (int r = 1; r <= 25; ++r)
      ASSERT_EQ(c.At(r, 53).ch, r == 1 ? 0xD1 : r == 25 ? 0xCF : r == 19 ? 0xC6 : 0xB3);
  }
  const Console& end = t.s.game.console;
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(end.Text(row, 2, 51), std::string(51, ' ')) << row;
}

TEST(TitlePanel, TheIntroTakes36TicksAndAPauseWithAToneAtEveryStep) {
  Table t;
  const double start = t.s.clock.now;
  PlayIntroAnimation(t.s.game);
  const auto& cues = t.s.speaker.cues;
  ASSERT_EQ(cues.size(), 36u);
  for (std::size_t i = 0; i < cues.size(); ++i) {
    // The 23 steps down sound high, the 13 steps up low.
    EXPECT_EQ(cues[i].hz, i < 23 ? HIGH_HZ : LOW_HZ) << i;
  }
  // 36 ticks of 0.1 s, the 2 s pause, and the notes themselves.
  EXPECT_NEAR(t.s.clock.now - start, 36 * 0.1 + 2.0 + 36 * NOTE_SECONDS, 1e-6);
}

TEST(TitlePanel, F10DuringTheIntroSilencesTheRemainingSteps) {
  Table t;
  t.s.terminal.HotkeyAt(t.s.clock.now + 1.0, Hotkey::F10);
  PlayIntroAnimation(t.s.game);
  const auto& cues = t.s.speaker.cues;
  EXPECT_GT(cues.size(), 5u);
  EXPECT_LT(cues.size(), 15u);
  // With at most 14 tones, at least 22 silent steps (2.2 s) and the 2 s pause follow the last one,
  // so silence must not shorten the animation.
  EXPECT_LT(cues.back().at, t.s.clock.now - 3.0);
}

// F1 comes 1.5 s in, while the full intro takes more than 5.6 s, so the exit has to come out of a
// wait inside the animation.
TEST(TitlePanel, F1DuringTheIntroEndsTheRunWithoutTouchingTheBalanceFile) {
  Scenario s;
  s.Balance(250);
  const std::string before = s.SavedFile();
  s.terminal.HotkeyAt(s.clock.now + 1.5, Hotkey::F1);
  EXPECT_EQ(s.Run(), test::Ended::Exited);
  EXPECT_EQ(s.SavedFile(), before);
  EXPECT_LT(s.clock.now, 1000.0 + 2.0) << "ended at once, mid-animation";
}

}  // namespace
}  // namespace dd
