#include "input/keyboard.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "screen/console.hpp"
#include "support/fakes.hpp"

namespace dd {
namespace {

struct KeyboardFixture : ::testing::Test {
  test::VirtualClock clock;
  test::ScriptedTerminal terminal{clock};
  Console console;
  std::uint16_t soundOn = 1;
  Keyboard keyboard{terminal, clock, console, soundOn};
  KeyboardFixture() { keyboard.ArmHotkeys(); }
};

TEST_F(KeyboardFixture, F10DuringAPauseTogglesAtOnceAndThePauseStillEndsOnTime) {
  const double start = clock.now;
  std::uint16_t soundAt = 99;
  terminal.HotkeyAt(start + 0.5, Hotkey::F10);
  terminal.KeyAt(start + 0.6, "x");  // a key that arrives meanwhile just waits in the buffer
  terminal.onPresent = [&](const Console&) {};
  keyboard.WaitUntil(start + 0.55);
  soundAt = soundOn;
  keyboard.WaitUntil(start + 2.0);
  EXPECT_EQ(soundAt, 0) << "toggled within the pause, not at its end";
  EXPECT_EQ(soundOn, 0);
  EXPECT_DOUBLE_EQ(clock.now, start + 2.0);
  EXPECT_EQ(keyboard.PollKey(), "x");
}

TEST_F(KeyboardFixture, F1EndsAPauseAtOnce) {
  const double start = clock.now;
  terminal.HotkeyAt(start + 0.3, Hotkey::F1);
  EXPECT_THROW(keyboard.Pause(), ExitRequest);
  EXPECT_LT(clock.now, start + 0.31);
}

TEST_F(KeyboardFixture, TwoF10PressesBeforeOneCheckCountOnce) {
  keyboard.HotkeyPressed(Hotkey::F10);
  keyboard.HotkeyPressed(Hotkey::F10);
  keyboard.CheckHotkeys();
  EXPECT_EQ(soundOn, 0);
  keyboard.HotkeyPressed(Hotkey::F10);
  keyboard.CheckHotkeys();
  EXPECT_EQ(soundOn, 1);
}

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
  EXPECT_NEAR(clock.now - start, 0.4, 1e-9);
}

TEST_F(KeyboardFixture, ReadKeyTakesTheKeyAfterTheFlushAndTurnsReturnIntoZero) {
  keyboard.Key("h");  // typed ahead: flushed, not the answer
  terminal.Type("\r");
  EXPECT_EQ(keyboard.ReadKey(), "0");
  terminal.TypeKey(test::Extended(75));
  EXPECT_EQ(keyboard.ReadKey(), test::Extended(75));
}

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

}  // namespace
}  // namespace dd
