#pragma once
// The game with no terminal and no waits: a clock that jumps to every deadline, a speaker that
// says nothing, a seeded random source, and a terminal whose keys come from a player object.
#include <cstdint>
#include <random>

#include "game/services.hpp"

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

// The same source the game deals from: std::mt19937_64, 53 bits to a double in [0, 1). The same
// seed gives the same cards here as in the game itself.
class UniformRandom final : public Random {
 public:
  explicit UniformRandom(std::uint64_t seed) : engine_(seed) {}
  double Next() override { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

 private:
  std::mt19937_64 engine_;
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
