#pragma once
// The game's three sound cues; each is silent, and takes no time, while the sound is off.

namespace dd {

class Game;

// One 1/64 note at 200 quarter notes a minute.
inline constexpr double NOTE_SECONDS = 240.0 / (200.0 * 64.0);  // 18.75 ms
inline constexpr double LOW_HZ = 880.0;
inline constexpr double HIGH_HZ = 3520.0;

void ToneLow(Game& game);
void ToneHigh(Game& game);
void Beep(Game& game);

}  // namespace dd
