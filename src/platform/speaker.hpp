#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "base/ports.hpp"
#include "platform/audio.hpp"

namespace dd {

// How the player's session wants the tones played.
struct SoundChoice {
  SoundOutput output = SoundOutput::Auto;
  bool remote = false;  // over SSH: the sound card here is not the player's
  int terminalFd = -1;  // the player's terminal, for a virtual console's own tone
};

// DEALERDUEL_SOUND and the SSH variables, with the terminal the game draws on.
[[nodiscard]] SoundChoice SoundChoiceFromEnvironment(int terminalFd);

// The tones through ALSA, else through the virtual console's own tone where ALSA did not open,
// else silent. Whichever it is, a tone takes its note's length on the game's clock and at most
// SETTLE_CAP_SECONDS more, so the game keeps its pace with a device, without one, and with one
// that hangs. The bell is the terminal's, wherever the tones go.
class AudioSpeaker final : public Speaker {
 public:
  AudioSpeaker(Clock& clock, std::function<void()> bell, const SoundChoice& choice);
  void Tone(double hz, double seconds) override;
  void Bell() override;
  // Waits up to `seconds` for an ALSA device to have opened; true when the tones go to one.
  bool AwaitDevice(double seconds);

  // How long past a note's end the game waits for the sound worker to have taken it.
  static constexpr double SETTLE_CAP_SECONDS = 0.003;
  // What a timed wait may oversleep; the settle wait ends this much before the cap.
  static constexpr double WAKE_MARGIN_SECONDS = 0.001;

 private:
  void SleepUntil(double when);

  Clock& clock_;
  std::function<void()> bell_;
  std::unique_ptr<AlsaNotes> alsa_;
  std::optional<ConsoleTone> console_;
};

}  // namespace dd
