#pragma once
// The game with no terminal and no waits: a clock that jumps to every deadline, a speaker that
// says nothing, and the one headless terminal, whose keys come from a source plugged into it (a
// script, a random player, a strategy, an automatic player). The simulator, the tests and the
// benchmarks all play on these.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "base/ports.hpp"
#include "screen/console.hpp"
#include "screen/surface.hpp"

namespace dd::sim {

// Waiting to a deadline moves time there at once, so a 2-second pause costs nothing.
class VirtualClock final : public Clock {
 public:
  double Now() override { return now; }
  double now = 1000.0;
};

class NullSpeaker final : public Speaker {
 public:
  void Tone(double /*hz*/, double /*seconds*/) override {}
  void Bell() override {}
};

// Whoever answers the game's questions.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Called when the game waits for a key with no deadline: delivers the keys of one answer.
  virtual void Answer(KeySink& sink) = 0;
  // The virtual time of the next key or hotkey that arrives unasked, whatever the game is doing
  // (FOREVER for none), and its delivery together with everything else due by then.
  [[nodiscard]] virtual double NextUnasked() const { return FOREVER; }
  virtual void DeliverUnasked(double /*at*/, KeySink& /*sink*/) {}
};

class HeadlessTerminal : public Terminal {
 public:
  HeadlessTerminal(VirtualClock& clock, KeySource& keys) : clock_(clock), keys_(keys) {}

  void Present(const Console& console) override {
    ++presents_;
    if (keepLast) last_ = console;
    if (onPresent) onPresent(console);
  }

  // A key due unasked by the deadline arrives first, with the clock moved to it; else a wait
  // with a deadline ends at it at once, and a wait for a key is answered by the source.
  // A wait also ends where the table is hidden or shown again, as the real terminal's does on
  // a resize.
  void WaitForInput(double deadline, KeySink& sink) override {
    deadline = std::min(deadline, NextVisibilityChange());
    if (const double at = keys_.NextUnasked(); at != FOREVER && at <= deadline) {
      clock_.now = std::max(clock_.now, at);
      keys_.DeliverUnasked(at, sink);
      return;
    }
    if (deadline != FOREVER) {
      clock_.now = std::max(clock_.now, deadline);
      return;
    }
    keys_.Answer(sink);
  }

  // The terminal is too small for the table from virtual time from until to (FOREVER for
  // ever after).
  void HideBetween(double from, double to) { hidden_.emplace_back(from, to); }
  [[nodiscard]] bool TableHidden() const override {
    return std::any_of(hidden_.begin(), hidden_.end(), [&](const auto& span) {
      return span.first <= clock_.now && clock_.now < span.second;
    });
  }

  // The room it says it has for the coach's pane; none unless a test gives it some.
  PaneRoom paneRoom = PaneRoom::None;
  [[nodiscard]] PaneRoom RoomForPane() const override { return paneRoom; }
  void PresentPane(const Surface& pane) override {
    ++panePresents_;
    if (keepLast) lastPane_ = pane;
    if (onPresentPane) onPresentPane(pane);
  }
  [[nodiscard]] int PanePresents() const { return panePresents_; }
  [[nodiscard]] const Surface& LastPane() const { return lastPane_; }
  std::function<void(const Surface&)> onPresentPane;

  [[nodiscard]] int Presents() const { return presents_; }
  // What the last Present showed, while keepLast is on: a copy of the whole screen each time,
  // which a test can afford and a long run should not pay for.
  [[nodiscard]] const Console& LastPresented() const { return last_; }
  bool keepLast = false;
  // Called with every presented screen when set: to record screens or check them as shown.
  std::function<void(const Console&)> onPresent;

 private:
  VirtualClock& clock_;
  KeySource& keys_;
  int presents_ = 0;
  int panePresents_ = 0;
  Console last_;
  Surface lastPane_;
  std::vector<std::pair<double, double>> hidden_;

  [[nodiscard]] double NextVisibilityChange() const {
    double next = FOREVER;
    for (const auto& [from, to] : hidden_) {
      if (from > clock_.now) next = std::min(next, from);
      if (to > clock_.now) next = std::min(next, to);
    }
    return next;
  }
};

}  // namespace dd::sim
