#include "game/cues.hpp"

#include "game/game.hpp"

namespace dd {

namespace {

void Tone(Game& game, double hz) {
  if (!game.state.soundOn) return;
  // A tone holds the game up like a wait: what was drawn before it is seen as it sounds.
  game.keyboard.Present();
  game.speaker.Tone(hz, NOTE_SECONDS);
}

}  // namespace

void ToneLow(Game& game) {
  Tone(game, LOW_HZ);
}

void ToneHigh(Game& game) {
  Tone(game, HIGH_HZ);
}

void Beep(Game& game) {
  if (game.state.soundOn) game.speaker.Bell();
}

}  // namespace dd
