#pragma once
// Fakes shared by the tests: a clock that jumps, a terminal that types from a script,
// a speaker that records, and a random source that deals chosen cards.
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/ports.hpp"
#include "screen/console.hpp"
#include "sim/headless.hpp"

namespace dd::test {

// Waiting to a deadline moves time there at once, so a 2-second pause costs nothing.
using VirtualClock = sim::VirtualClock;

// The game waited for a key that the script never sends.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the game waits for a key the script never sends") {}
};

// Keys and hotkeys as a test writes them down: typed one by one when the game waits for a key,
// or arriving at chosen virtual times whatever the game is doing.
class Script : public sim::KeySource {
 public:
  // Keys typed one by one, each when the game next waits for a key with no deadline.
  // "10\r" is three keys; use Extended(75) for a key with no character.
  void Type(std::string_view keys);
  void TypeKey(std::string text) { typed_.push_back(Event{0, std::move(text), {}, false}); }
  // A key or a hotkey arriving at a chosen virtual time, whatever the game is doing.
  void KeyAt(double at, std::string text) {
    timed_.push_back(Event{at, std::move(text), {}, false});
  }
  void HotkeyAt(double at, Hotkey key) { timed_.push_back(Event{at, {}, key, true}); }
  void HotkeyWhenWaiting(Hotkey key) { typed_.push_back(Event{0, {}, key, true}); }

  [[nodiscard]] bool ScriptDone() const { return typed_.empty() && timed_.empty(); }

  // Throws ScriptExhausted when nothing is left to type: a test fails rather than hangs.
  void Answer(KeySink& sink) override;
  [[nodiscard]] double NextUnasked() const override;
  void DeliverUnasked(double at, KeySink& sink) override;

 private:
  struct Event {
    double at;
    std::string text;
    Hotkey hotkey;
    bool isHotkey;
  };
  static void Deliver(const Event& e, KeySink& sink);

  std::deque<Event> typed_;
  std::vector<Event> timed_;
};

// The headless terminal typing from its own script, keeping the last screen it was shown.
// The script is the first base, so it is built before the terminal that types from it.
class ScriptedTerminal final : public Script, public sim::HeadlessTerminal {
 public:
  explicit ScriptedTerminal(VirtualClock& clock) : sim::HeadlessTerminal(clock, *this) {
    keepLast = true;
  }
};

inline std::string Extended(int scanCode) {
  return std::string(1, '\0') + static_cast<char>(scanCode);
}

struct Cue {
  double hz;  // 0 for the bell
  double seconds;
  double at;  // virtual time the cue started
  bool operator==(const Cue&) const = default;
};

class RecordingSpeaker final : public Speaker {
 public:
  explicit RecordingSpeaker(VirtualClock& clock) : clock_(clock) {}
  void Tone(double hz, double seconds) override {
    cues.push_back({hz, seconds, clock_.now});
    clock_.now += seconds;  // a tone holds the game up for its length
  }
  void Bell() override { cues.push_back({0, 0, clock_.now}); }
  std::vector<Cue> cues;

 private:
  VirtualClock& clock_;
};

// A random source that makes the draw pick chosen card numbers (1-52, or 0 for a pick that
// is thrown back); after the list it falls back to a small seeded generator.
class StackedDeck final : public Random {
 public:
  explicit StackedDeck(std::vector<int> picks = {}, std::uint64_t seed = 1)
      : picks_(picks.begin(), picks.end()), state_(seed ? seed : 1) {}
  void Stack(std::vector<int> picks) { picks_.insert(picks_.end(), picks.begin(), picks.end()); }
  double Next() override;

 private:
  std::deque<int> picks_;
  std::uint64_t state_;
};

}  // namespace dd::test
