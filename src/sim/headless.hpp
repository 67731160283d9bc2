#pragma once
// The game with no terminal and no waits: a clock that jumps to every deadline, a speaker that
// says nothing, a seeded random source, and a terminal whose keys come from a player object.
#include "base/ports.hpp"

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

// Whoever answers the game's questions: called when the game waits for a key with no deadline,
// it delivers the keys of one answer.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual void Answer(KeySink& sink) = 0;
};

class HeadlessTerminal final : public Terminal {
 public:
  HeadlessTerminal(VirtualClock& clock, KeySource& keys) : clock_(clock), keys_(keys) {}
  void Present(const Console& /*console*/) override {}
  void WaitForInput(double deadline, KeySink& sink) override {
    if (deadline != FOREVER) {
      if (clock_.now < deadline) clock_.now = deadline;
      return;
    }
    keys_.Answer(sink);
  }

 private:
  VirtualClock& clock_;
  KeySource& keys_;
};

}  // namespace dd::sim
