#pragma once
// The sound devices behind the speaker: ALSA, played on a thread of its own, and the Linux
// virtual console's own tone generator.
#include <cstdint>
#include <memory>
#include <optional>

namespace dd {

// Where the tones go, as DEALERDUEL_SOUND says.
enum class SoundOutput : std::uint8_t {
  Auto,     // ALSA unless the session is remote; the console's tone where ALSA did not open
  Alsa,     // ALSA only, even over SSH
  Console,  // the virtual console's tone only
  Off,      // no tones (they still take their time)
};

// "auto", "alsa", "console" or "off"; unset, empty or anything else is Auto.
[[nodiscard]] SoundOutput ParseSoundOutput(const char* value);
// SSH_CONNECTION, SSH_CLIENT or SSH_TTY is set: the sound card here is not the player's.
[[nodiscard]] bool RemoteSession();

// The share of a note that sounds, 15.625 ms of an 18.75 ms note; the rest is silence, so that
// notes in a row stay apart.
inline constexpr double TONE_SHARE = 5.0 / 6.0;

// Notes played through ALSA's default device. The device is opened, written and drained only
// on a worker thread: a sound server that hangs blocks ALSA calls for 30 s or for ever, and
// nothing it does may hold up the game or write on the screen. The worker keeps its state
// alive by itself, so it can be left stuck when the game ends.
class AlsaNotes {
 public:
  // Starts the worker, which opens the device; returns at once.
  AlsaNotes();
  // Tells the worker to close the device and waits for it EXIT_WAIT_SECONDS at most.
  ~AlsaNotes();
  AlsaNotes(const AlsaNotes&) = delete;
  AlsaNotes& operator=(const AlsaNotes&) = delete;

  // The device did not open, or broke: no note will be heard. False while it is still opening.
  [[nodiscard]] bool Failed() const;
  // Waits up to `seconds` for the device to have opened or failed; true once it has opened.
  // The game never waits for it: a note that comes before the device loses its sound.
  bool AwaitOpen(double seconds);
  // Hands the note to the worker and returns at once. A note the worker has not yet taken is
  // replaced, so nothing queues up behind a stuck device, and one it takes after the note's
  // time is over is dropped.
  [[nodiscard]] std::uint64_t Post(double hz, double seconds);
  // Once the note's time is up: waits up to capSeconds for the worker to have written it.
  void Settle(std::uint64_t ticket, double capSeconds);

  static constexpr double EXIT_WAIT_SECONDS = 0.010;

 private:
  std::shared_ptr<struct AlsaChannel> channel_;
};

// The tone generator of a Linux virtual console (the PC speaker), through the console's tty.
class ConsoleTone {
 public:
  // Empty unless fd is a Linux virtual console.
  [[nodiscard]] static std::optional<ConsoleTone> Open(int fd);
  ConsoleTone(ConsoleTone&& other) noexcept;
  ConsoleTone& operator=(ConsoleTone&& other) noexcept;
  ~ConsoleTone();

  // The kernel ends the tone itself after limitSeconds, so that a game that dies in the middle
  // of a note cannot leave the console sounding.
  void Start(double hz, double limitSeconds);
  void Stop();

 private:
  explicit ConsoleTone(int fd) : fd_(fd) {}
  int fd_;
  bool sounding_ = false;
};

}  // namespace dd
