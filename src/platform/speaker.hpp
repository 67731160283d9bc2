#pragma once
#include "game/services.hpp"

namespace dd {

class CursesTerminal;

// No sound device yet: a tone takes its time without being heard, so the game keeps its
// pace, and the bell is the terminal's.
class SilentSpeaker final : public Speaker {
 public:
  SilentSpeaker(Clock& clock, CursesTerminal& terminal) : clock_(clock), terminal_(terminal) {}
  void Tone(double hz, double seconds) override;
  void Bell() override;

 private:
  Clock& clock_;
  CursesTerminal& terminal_;
};

}  // namespace dd
