#include "platform/speaker.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

namespace dd {

SoundChoice SoundChoiceFromEnvironment(int terminalFd) {
  return SoundChoice{ParseSoundOutput(std::getenv("DEALERDUEL_SOUND")), RemoteSession(),
                     terminalFd};
}

AudioSpeaker::AudioSpeaker(Clock& clock, std::function<void()> bell, const SoundChoice& choice)
    : clock_(clock), bell_(std::move(bell)) {
  switch (choice.output) {
    case SoundOutput::Auto:
      if (!choice.remote) alsa_ = std::make_unique<AlsaNotes>();
      console_ = ConsoleTone::Open(choice.terminalFd);
      break;
    case SoundOutput::Alsa:
      alsa_ = std::make_unique<AlsaNotes>();
      break;
    case SoundOutput::Console:
      console_ = ConsoleTone::Open(choice.terminalFd);
      break;
    case SoundOutput::Off:
      break;
  }
}

// Keys and signals that come meanwhile wait in the tty and the flags for the next wait, as
// they would behind a tone from the PC speaker.
void AudioSpeaker::SleepUntil(double when) {
  for (double left = when - clock_.Now(); left > 0; left = when - clock_.Now()) {
    std::this_thread::sleep_for(std::chrono::duration<double>(left));
  }
}

void AudioSpeaker::Tone(double hz, double seconds) {
  const double start = clock_.Now();
  const double end = start + seconds;
  // The worker plays the note while the game sleeps through it; a worker that has not taken
  // the note by its end (still opening, or stuck) loses it.
  if (alsa_ && !alsa_->Failed()) {
    const std::uint64_t ticket = alsa_->Post(hz, seconds);
    SleepUntil(end);
    // The wait is aimed a little short of the cap, counted from the note's end: timed waits
    // wake a few tenths of a millisecond late, and the cap must hold even then.
    alsa_->Settle(ticket, end + SETTLE_CAP_SECONDS - WAKE_MARGIN_SECONDS - clock_.Now());
    return;
  }
  if (console_) {
    console_->Start(hz, seconds);
    SleepUntil(start + seconds * TONE_SHARE);
    console_->Stop();
  }
  SleepUntil(end);
}

bool AudioSpeaker::AwaitDevice(double seconds) {
  return alsa_ && alsa_->AwaitOpen(seconds);
}

void AudioSpeaker::Bell() {
  if (bell_) bell_();
}

}  // namespace dd
