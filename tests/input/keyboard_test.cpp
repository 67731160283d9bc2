/*
 * Runs the keyboard on a virtual clock, so that pauses, ticks and key arrivals can be checked to
 * the exact moment without real waiting. Keys and hotkeys are either scheduled on the scripted
 * terminal, which delivers them while the keyboard waits, or handed straight to the keyboard.
 * Waiting keys are then drained with PollKey, and the clock, the sound flag or a thrown
 * ExitRequest shows what the hotkeys did. The later tests hide the table for a while and check
 * that the time hidden is added to the wait and that keys typed then are dropped.
 */
#include "input/keyboard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/errors.hpp"
#include "screen/console.hpp"
#include "support/fakes.hpp"

namespace dd {
namespace {

// The order of the members matters: the terminal is built on the clock, and the keyboard on all
// four members above it. Each test gets its own fixture, so the sound starts on and the buffer
// empty.
struct KeyboardFixture : ::testing::Test {
  test::VirtualClock clock;
  test::ScriptedTerminal terminal{clock};
  Console console;
  // The keyboard changes this very variable on F10, so the tests read the result here.
  std::uint16_t soundOn = 1;
  Keyboard keyboard{terminal, clock, console, soundOn};
  KeyboardFixture() { keyboard.ArmHotkeys(); }
};

TEST_F(KeyboardFixture, F10DuringAPauseTogglesAtOnceAndThePauseStillEndsOnTime) {
  const double start = clock.now;
  // Neither on nor off, so the check below cannot pass on a value that was never set.
  std::uint16_t soundAt = 99;
  terminal.HotkeyAt(start + 0.5, Hotkey::F10);
  terminal.KeyAt(start + 0.6, "x");  // a key that arrives meanwhile just waits in the buffer
  terminal.onPresent = [&](const Console&) {};
  // Stops between the hotkey at 0.5 and the key at 0.6, while the pause as a whole still has time
  // to run.
  keyboard.WaitUntil(start + 0.55);
  soundAt = soundOn;
  keyboard.WaitUntil(start + 2.0);
  EXPECT_EQ(soundAt, 0) << "toggled within the pause, not at its end";
  EXPECT_EQ(soundOn, 0);
  EXPECT_DOUBLE_EQ(clock.now, start + 2.0);
  EXPECT_EQ(keyboard.PollKey(), "x");
}

// The pause would last 2 seconds; the exception has to come out of it at 0.3, not at its end.
TEST_F(KeyboardFixture, F1EndsAPauseAtOnce) {
  const double start = clock.now;
  terminal.HotkeyAt(start + 0.3, Hotkey::F1);
  EXPECT_THROW(keyboard.Pause(), ExitRequest);
  EXPECT_LT(clock.now, start + 0.31);
}

// A press is remembered, not counted, until the next check. Two presses turn the sound from 1 to 0
// instead of back to 1, and the third, after a check, turns it on again.
TEST_F(KeyboardFixture, TwoF10PressesBeforeOneCheckCountOnce) {
  keyboard.HotkeyPressed(Hotkey::F10);
  keyboard.HotkeyPressed(Hotkey::F10);
  keyboard.CheckHotkeys();
  EXPECT_EQ(soundOn, 0);
  keyboard.HotkeyPressed(Hotkey::F10);
  keyboard.CheckHotkeys();
  EXPECT_EQ(soundOn, 1);
}

// An exit already under way must not be interrupted by a second ExitRequest, so F1 has no effect
// after BeginExit.
TEST_F(KeyboardFixture, HotkeysAreIgnoredBeforeArmingAndF1DuringTheExit) {
  Keyboard unarmed{terminal, clock, console, soundOn};
  unarmed.HotkeyPressed(Hotkey::F1);
  EXPECT_NO_THROW(unarmed.CheckHotkeys());
  keyboard.BeginExit();
  keyboard.HotkeyPressed(Hotkey::F1);
  EXPECT_NO_THROW(keyboard.CheckHotkeys());
}

TEST_F(KeyboardFixture, FlushThrowsAwayWaitingKeysOneTickEach) {
  keyboard.Key("a");
  keyboard.Key("\x1b");  // an ESC thrown away by a flush does nothing
  keyboard.Key("b");
  const double start = clock.now;
  keyboard.FlushKeys();
  EXPECT_FALSE(keyboard.KeyWaiting());
  // Three keys take 0.4 s: a tick of 0.1 s for each and one more. The tolerance is for sums of
  // 0.1, which are not exact in binary.
  EXPECT_NEAR(clock.now - start, 0.4, 1e-9);
}

// The flush comes first, so a key typed before the question cannot answer it. Scripted keys arrive
// once the keyboard waits, after that flush. A key without a character comes back whole, with both
// its bytes.
TEST_F(KeyboardFixture, ReadKeyTakesTheKeyAfterTheFlushAndTurnsReturnIntoZero) {
  keyboard.Key("h");  // typed ahead: flushed, not the answer
  terminal.Type("\r");
  EXPECT_EQ(keyboard.ReadKey(), "0");
  terminal.TypeKey(test::Extended(75));
  EXPECT_EQ(keyboard.ReadKey(), test::Extended(75));
}

// An ESC read as the answer leaves the game, unlike one thrown away by a flush.
TEST_F(KeyboardFixture, ReadKeyExitsOnEsc) {
  terminal.Type("\x1b");
  EXPECT_THROW(keyboard.ReadKey(), ExitRequest);
}

TEST_F(KeyboardFixture, AFloodOfKeysIsCappedLikeAKeyboardBuffer) {
  for (int i = 0; i < 5000; ++i) keyboard.Key("7");
  int waiting = 0;
  while (!keyboard.PollKey().empty()) ++waiting;
  EXPECT_EQ(waiting, static_cast<int>(Keyboard::BUFFER_LIMIT));
}

TEST_F(KeyboardFixture, ABurstOfFifteenKeysIsKeptWholeInTheOrderTyped) {
  // The PC's keyboard buffer holds 15 keys; what a burst brings beyond them is dropped.
  const struct {
    int typed;
    int kept;
  } cases[] = {{1, 1}, {8, 8}, {9, 9}, {12, 12}, {15, 15}, {16, 15}, {40, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typed << " keys at once");
    // A keyboard of its own for each case, so no keys are left over from the one before.
    Keyboard burst{terminal, clock, console, soundOn};
    std::vector<std::string> typed;
    for (int i = 0; i < c.typed; ++i) {
      // Even 40 keys stay distinct, running from 'A' to 'h', so a lost or swapped key shows up in
      // the comparison.
      typed.emplace_back(1, static_cast<char>('A' + i));  // each key its own
      burst.Key(typed.back());
    }
    std::vector<std::string> kept;
    for (std::string key = burst.PollKey(); !key.empty(); key = burst.PollKey()) {
      kept.push_back(key);
    }
    // Cutting the end off the typed keys demands that the newest are dropped: of 16 keys the first
    // 15 stay.
    typed.resize(static_cast<std::size_t>(c.kept));
    EXPECT_EQ(kept, typed);
  }
}

// The second wait finds nothing new on the console and presents nothing, so the count is still 1
// after two waits. A tick is a wait too and shows the "y".
TEST_F(KeyboardFixture, PresentsOnlyWhenAboutToWaitAndOnlyAfterAChange) {
  console.Write("x");
  keyboard.WaitUntil(clock.now + 0.1);
  keyboard.WaitUntil(clock.now + 0.1);
  EXPECT_EQ(terminal.Presents(), 1);
  console.Write("y");
  keyboard.Tick();
  EXPECT_EQ(terminal.Presents(), 2);
  EXPECT_EQ(terminal.LastPresented().Text(1, 1, 2), "xy");
}

// ---- While the terminal is too small for the table, the game stands still -------------------
// Times are seconds after the wait begins.
struct HiddenPauseCase {
  const char* name;
  double hideFrom;
  double hideTo;
  std::vector<std::pair<double, std::string>> keys;  // keys typed at those times
  double ends;                                       // when the 2-second pause ends
  std::vector<std::string> kept;                     // the keys waiting after it
};

// The pause ends at 2 seconds plus the time hidden within it. Hidden from 0.5 to 10.5 it ends at
// 12.0; hidden from 1.99 to 3.0 it has 0.01 left and ends at 3.01. Keys typed before or after the
// notice stay in the buffer.
TEST_F(KeyboardFixture, APauseStandsStillWhileTheTableIsHiddenAndThrowsAwayKeysTypedThen) {
  const std::vector<HiddenPauseCase> cases = {
      {"hidden mid-pause: the rest of the pause runs once shown", 0.5, 10.5, {}, 12.0, {}},
      {"hidden from the first moment", 0.0, 7.0, {}, 9.0, {}},
      {"hidden at the very end", 1.99, 3.0, {}, 3.01, {}},
      {"keys at the notice are thrown away, the others kept",
       0.5,
       10.5,
       {{0.2, "a"}, {1.0, "b"}, {10.4, "c"}, {11.0, "d"}},
       12.0,
       {"a", "d"}},
      {"never hidden: the pause and its keys as ever",
       50.0,
       60.0,
       {{0.2, "a"}, {1.0, "b"}},
       2.0,
       {"a", "b"}},
  };
  for (const HiddenPauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::VirtualClock caseClock;
    test::ScriptedTerminal caseTerminal{caseClock};
    Keyboard caseKeyboard{caseTerminal, caseClock, console, soundOn};
    caseKeyboard.ArmHotkeys();
    const double start = caseClock.now;
    caseTerminal.HideBetween(start + c.hideFrom, start + c.hideTo);
    for (const auto& [at, key] : c.keys) caseTerminal.KeyAt(start + at, key);
    caseKeyboard.Pause();
    EXPECT_NEAR(caseClock.now - start, c.ends, 1e-9);
    std::vector<std::string> kept;
    for (std::string key = caseKeyboard.PollKey(); !key.empty(); key = caseKeyboard.PollKey()) {
      kept.push_back(key);
    }
    EXPECT_EQ(kept, c.kept);
  }
}

TEST_F(KeyboardFixture, TheIntrosTicksStopAtTheNoticeAndGoOnWhereTheyStood) {
  // The intro's run of 36 ticks, hidden after its tenth for a minute.
  const double start = clock.now;
  // The tenth tick ends at 1.0, so the notice comes halfway through the eleventh, which is i ==
  // 10. That tick lasts 0.05 + 60 + 0.05 = 60.1 s, and the ones after it are not shortened to
  // catch up.
  terminal.HideBetween(start + 1.05, start + 61.05);
  std::vector<double> gaps;
  double last = start;
  for (int i = 0; i < 36; ++i) {
    keyboard.Tick();
    gaps.push_back(clock.now - last);
    last = clock.now;
  }
  for (int i = 0; i < 36; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(gaps[i], i == 10 ? 60.1 : 0.1, 1e-9);
  }
}

// The table never comes back here, so the hotkey is the one way out of the pause.
TEST_F(KeyboardFixture, AtTheNoticeF1StillLeavesAtOnce) {
  const double start = clock.now;
  terminal.HideBetween(start + 0.5, FOREVER);
  terminal.HotkeyAt(start + 30.0, Hotkey::F1);
  EXPECT_THROW(keyboard.Pause(), ExitRequest);
  EXPECT_NEAR(clock.now, start + 30.0, 1e-9);
}

// Behind the notice ESC did nothing while F1 and Ctrl-C left: it was thrown away with the keys.
TEST_F(KeyboardFixture, AtTheNoticeEscLeavesAsF1Does) {
  const double start = clock.now;
  terminal.HideBetween(start + 0.5, FOREVER);
  terminal.KeyAt(start + 10.0, "5");  // thrown away, as every other key there
  terminal.KeyAt(start + 30.0, "\x1b");
  EXPECT_THROW(keyboard.Pause(), ExitRequest);
  EXPECT_NEAR(clock.now, start + 30.0, 1e-9);
  // Neither the "5" nor the ESC itself may stay behind for a later read.
  EXPECT_FALSE(keyboard.KeyWaiting());

  // As F1 there: nothing before the hotkeys are armed, nothing once the exit runs.
  for (const bool exiting : {false, true}) {
    SCOPED_TRACE(exiting ? "during the exit" : "before arming");
    test::VirtualClock caseClock;
    test::ScriptedTerminal caseTerminal{caseClock};
    Keyboard caseKeyboard{caseTerminal, caseClock, console, soundOn};
    if (exiting) {
      caseKeyboard.ArmHotkeys();
      caseKeyboard.BeginExit();
    }
    const double from = caseClock.now;
    caseTerminal.HideBetween(from, from + 20.0);
    caseTerminal.KeyAt(from + 5.0, "\x1b");
    EXPECT_NO_THROW(caseKeyboard.Pause());
    // The ESC at 5 s is swallowed without ending anything: 20 s hidden and then the full 2 s pause
    // make 22.
    EXPECT_NEAR(caseClock.now, from + 22.0, 1e-9);
    EXPECT_FALSE(caseKeyboard.KeyWaiting());
  }
}

TEST_F(KeyboardFixture, AtTheNoticeF10StillTogglesTheSound) {
  const double start = clock.now;
  terminal.HideBetween(start + 0.5, start + 40.0);
  terminal.HotkeyAt(start + 30.0, Hotkey::F10);
  std::uint16_t soundAtTheNotice = 99;
  terminal.HotkeyAt(start + 35.0, Hotkey::F1);  // to stop within the notice and look
  keyboard.BeginExit();                         // ... with F1 ignored, as in the exit
  terminal.onPresent = [&](const Console&) {};
  // This one call runs through the whole notice, so both hotkeys arrive inside it.
  keyboard.WaitUntil(start + 0.6);
  soundAtTheNotice = soundOn;
  EXPECT_EQ(soundAtTheNotice, 0);
  EXPECT_NEAR(clock.now, start + 40.1, 1e-9) << "0.1 s of the wait was left at the notice";
}

TEST_F(KeyboardFixture, AnAnswerTypedAtTheNoticeIsThrownAwayAndTheOneAfterItTaken) {
  const double start = clock.now;
  terminal.HideBetween(start, start + 20.0);
  terminal.KeyAt(start + 5.0, "5");
  terminal.KeyAt(start + 6.0, "\r");
  terminal.Type("7");
  // The wait must not end on the "5" or the RETURN typed while hidden. It returns with the "7"
  // still in the buffer, where PollKey then takes it.
  keyboard.WaitForKey();
  EXPECT_EQ(keyboard.PollKey(), "7");
  EXPECT_GE(clock.now, start + 20.0);
  EXPECT_FALSE(keyboard.KeyWaiting());
}

}  // namespace
}  // namespace dd
