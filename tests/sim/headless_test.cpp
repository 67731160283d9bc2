// The one headless terminal: the clock it moves, and when it asks its key source.
#include "sim/headless.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.hpp"

namespace dd {
namespace {

// What the terminal delivered, in order: keys as themselves, hotkeys as "F1" and "F10".
struct Delivered final : KeySink {
  void Key(std::string_view text) override { got.emplace_back(text); }
  void HotkeyPressed(Hotkey key) override { got.emplace_back(key == Hotkey::F1 ? "F1" : "F10"); }
  std::vector<std::string> got;
};

// Counts the answers asked of it.
struct CountingSource final : sim::KeySource {
  void Answer(KeySink& sink) override {
    ++asked;
    sink.Key("k");
  }
  int asked = 0;
};

TEST(HeadlessTerminal, AWaitWithADeadlineEndsThereAtOnceAndOnlyAWaitForAKeyAsksTheSource) {
  sim::VirtualClock clock;
  CountingSource source;
  sim::HeadlessTerminal terminal(clock, source);
  Delivered sink;
  terminal.WaitForInput(clock.now + 2.5, sink);
  EXPECT_EQ(clock.now, 1002.5);
  EXPECT_EQ(source.asked, 0);
  terminal.WaitForInput(clock.now - 1, sink);  // a deadline already past leaves the clock
  EXPECT_EQ(clock.now, 1002.5);
  terminal.WaitForInput(FOREVER, sink);
  EXPECT_EQ(source.asked, 1);
  EXPECT_EQ(sink.got, std::vector<std::string>{"k"});
  EXPECT_EQ(clock.now, 1002.5) << "an answer takes no time";
}

TEST(HeadlessTerminal, KeysDueUnaskedComeFirstAndTogetherAtTheirTime) {
  struct Case {
    const char* name;
    double deadline;  // seconds after the start; a negative one waits for a key
    std::vector<std::string> got;
    double clockAfter;  // seconds after the start
  };
  const Case cases[] = {
      {"a deadline before them", 0.5, {}, 0.5},
      {"a deadline at them", 1.0, {"x", "F10", "y"}, 1.0},
      {"a deadline after them", 3.0, {"x", "F10", "y"}, 1.0},
      {"a wait for a key", -1, {"x", "F10", "y"}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::VirtualClock clock;
    test::ScriptedTerminal terminal(clock);
    const double start = clock.now;
    terminal.Type("t");
    terminal.KeyAt(start + 2.0, "z");
    terminal.KeyAt(start + 1.0, "x");
    terminal.HotkeyAt(start + 1.0, Hotkey::F10);
    terminal.KeyAt(start + 1.0, "y");
    Delivered sink;
    terminal.WaitForInput(c.deadline < 0 ? FOREVER : start + c.deadline, sink);
    EXPECT_EQ(sink.got, c.got);
    EXPECT_EQ(clock.now - start, c.clockAfter);
    EXPECT_FALSE(terminal.ScriptDone());
  }
}

TEST(HeadlessTerminal, AScriptThatRunsOutThrowsInsteadOfWaitingForEver) {
  test::VirtualClock clock;
  test::ScriptedTerminal terminal(clock);
  terminal.Type("1");
  Delivered sink;
  terminal.WaitForInput(FOREVER, sink);
  EXPECT_TRUE(terminal.ScriptDone());
  EXPECT_THROW(terminal.WaitForInput(FOREVER, sink), test::ScriptExhausted);
  EXPECT_EQ(sink.got, std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace dd
