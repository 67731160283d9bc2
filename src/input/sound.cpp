/*
 * Plays the game's three sounds through its speaker, each one only while state.soundOn is set.
 */
#include "input/sound.hpp"

#include "game/game.hpp"

namespace dd {

void ToneLow(Game& game) {
  if (game.state.soundOn) game.speaker.Tone(LOW_HZ, NOTE_SECONDS);
}

void ToneHigh(Game& game) {
  if (game.state.soundOn) game.speaker.Tone(HIGH_HZ, NOTE_SECONDS);
}

void Beep(Game& game) {
  if (game.state.soundOn) game.speaker.Bell();
}

}  // namespace dd
