#include "platform/audio.hpp"

#include <linux/kd.h>
#include <pthread.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numbers>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if DEALERDUEL_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace dd {

SoundOutput ParseSoundOutput(const char* value) {
  if (value == nullptr) return SoundOutput::Auto;
  if (std::strcmp(value, "alsa") == 0) return SoundOutput::Alsa;
  if (std::strcmp(value, "console") == 0) return SoundOutput::Console;
  if (std::strcmp(value, "off") == 0) return SoundOutput::Off;
  return SoundOutput::Auto;
}

bool RemoteSession() {
  for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// ---- ALSA ----------------------------------------------------------------------------------

// What the game thread and the worker share. Owned jointly, so that a worker stuck in ALSA
// after the game has gone still has it.
struct AlsaChannel {
  enum class State : std::uint8_t { Opening, Open, Failed };
  struct Note {
    double hz = 0;
    double seconds = 0;
    std::uint64_t ticket = 0;
    std::chrono::steady_clock::time_point posted;
  };

  std::mutex mutex;
  std::condition_variable changed;
  State state = State::Opening;
  std::optional<Note> pending;
  std::uint64_t lastTicket = 0;
  std::uint64_t written = 0;  // ticket of the last note whose frames the device has taken
  bool quit = false;
  bool exited = false;
};

namespace {

#if DEALERDUEL_HAVE_ALSA

constexpr unsigned RATE = 48000;   // frames a second, 16-bit signed mono
constexpr double AMPLITUDE = 0.3;  // of full scale: a cue, not an alarm
// Raised-cosine ramps at both ends of the tone: a sine cut off mid-swing clicks.
constexpr double FADE_SECONDS = 0.001;

// The note's frames: the tone for TONE_SHARE of its length, then silence to its end.
void FillNote(std::vector<std::int16_t>& frames, double hz, double seconds) {
  const auto noteFrames = static_cast<std::size_t>(std::lround(seconds * RATE));
  const auto toneFrames =
      std::min(noteFrames, static_cast<std::size_t>(std::lround(seconds * TONE_SHARE * RATE)));
  const std::size_t fade =
      std::min(static_cast<std::size_t>(std::lround(FADE_SECONDS * RATE)), toneFrames / 2);
  frames.assign(noteFrames, 0);
  if (!(hz > 0 && hz < RATE / 2.0)) return;
  constexpr double PI = std::numbers::pi;
  for (std::size_t i = 0; i < toneFrames; ++i) {
    const std::size_t edge = std::min(i, toneFrames - 1 - i);
    const double gain =
        edge < fade ? 0.5 - 0.5 * std::cos(PI * static_cast<double>(edge) / fade) : 1.0;
    const double phase = 2 * PI * hz * static_cast<double>(i) / RATE;
    frames[i] = static_cast<std::int16_t>(std::lround(AMPLITUDE * 32767 * gain * std::sin(phase)));
  }
}

// ALSA reports its troubles on stderr, which is the table. A device that is missing or
// broken shows as silence instead.
extern "C" void IgnoreAlsaError(const char* /*file*/, int /*line*/, const char* /*function*/,
                                int /*err*/, const char* /*fmt*/, ...) {}

// Low enough that a tone starts with its note; roomy enough that a note fits the buffer whole.
constexpr unsigned LATENCY_MICROSECONDS = 20000;

snd_pcm_t* OpenDevice() {
  snd_pcm_t* pcm = nullptr;
  // Non-blocking for the open itself, so that a device in use is an error rather than a wait.
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  if (snd_pcm_nonblock(pcm, 0) < 0 ||
      snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, RATE,
                         1 /* resample if the card lacks the rate */, LATENCY_MICROSECONDS) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

// False when the device is gone or broken beyond recovery.
bool WriteNote(snd_pcm_t* pcm, const std::vector<std::int16_t>& frames) {
  // A drained stream stands in the set-up state until prepared again.
  const snd_pcm_state_t state = snd_pcm_state(pcm);
  if (state != SND_PCM_STATE_PREPARED && state != SND_PCM_STATE_RUNNING &&
      snd_pcm_prepare(pcm) < 0) {
    return false;
  }
  std::size_t done = 0;
  while (done < frames.size()) {
    snd_pcm_sframes_t n = snd_pcm_writei(pcm, frames.data() + done, frames.size() - done);
    if (n < 0) {
      n = snd_pcm_recover(pcm, static_cast<int>(n), 1 /* quietly */);
      if (n < 0) return false;
      continue;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void Serve(AlsaChannel& channel, snd_pcm_t* pcm) {
  std::vector<std::int16_t> frames;
  for (;;) {
    AlsaChannel::Note note;
    {
      std::unique_lock lock(channel.mutex);
      channel.changed.wait(lock, [&] { return channel.quit || channel.pending.has_value(); });
      if (channel.quit) return;
      note = *channel.pending;
      channel.pending.reset();
    }
    // A note whose time is over by the time the device can take it (the device was slow to
    // open, or stuck) would only sound out of place.
    const bool stale = std::chrono::steady_clock::now() - note.posted >
                       std::chrono::duration<double>(note.seconds);
    bool ok = true;
    if (!stale) {
      FillNote(frames, note.hz, note.seconds);
      ok = WriteNote(pcm, frames);
    }
    {
      std::lock_guard lock(channel.mutex);
      channel.written = note.ticket;
      if (!ok) channel.state = AlsaChannel::State::Failed;
    }
    channel.changed.notify_all();
    if (!ok) return;
    // Played out to the end, so that the stream stops cleanly rather than running dry.
    if (!stale) snd_pcm_drain(pcm);
  }
}

void Work(const std::shared_ptr<AlsaChannel>& channel) {
  snd_lib_error_set_handler(IgnoreAlsaError);
  snd_pcm_t* pcm = OpenDevice();
  {
    std::lock_guard lock(channel->mutex);
    channel->state = pcm != nullptr ? AlsaChannel::State::Open : AlsaChannel::State::Failed;
  }
  channel->changed.notify_all();
  if (pcm != nullptr) {
    Serve(*channel, pcm);
    snd_pcm_close(pcm);
  }
  {
    std::lock_guard lock(channel->mutex);
    channel->state = AlsaChannel::State::Failed;
    channel->exited = true;
  }
  channel->changed.notify_all();
}

void StartWorker(const std::shared_ptr<AlsaChannel>& channel) {
  // Signals are the game thread's to take (its waits act on them); the worker blocks all but
  // the faults, which must still reach the crash handler.
  sigset_t blocked;
  sigset_t previous;
  sigfillset(&blocked);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
    sigdelset(&blocked, fault);
  }
  pthread_sigmask(SIG_SETMASK, &blocked, &previous);
  try {
    // Never joined: a worker stuck in a hung sound server must not keep the game from ending.
    std::thread([channel] { Work(channel); }).detach();
  } catch (const std::system_error&) {
    channel->state = AlsaChannel::State::Failed;
    channel->exited = true;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

#else  // built without ALSA: every note is silent

void StartWorker(const std::shared_ptr<AlsaChannel>& channel) {
  channel->state = AlsaChannel::State::Failed;
  channel->exited = true;
}

#endif

}  // namespace

AlsaNotes::AlsaNotes() : channel_(std::make_shared<AlsaChannel>()) {
  StartWorker(channel_);
}

AlsaNotes::~AlsaNotes() {
  std::unique_lock lock(channel_->mutex);
  channel_->quit = true;
  channel_->changed.notify_all();
  channel_->changed.wait_for(lock, std::chrono::duration<double>(EXIT_WAIT_SECONDS),
                             [&] { return channel_->exited; });
}

bool AlsaNotes::Failed() const {
  std::lock_guard lock(channel_->mutex);
  return channel_->state == AlsaChannel::State::Failed;
}

bool AlsaNotes::AwaitOpen(double seconds) {
  std::unique_lock lock(channel_->mutex);
  channel_->changed.wait_for(lock, std::chrono::duration<double>(std::max(0.0, seconds)),
                             [&] { return channel_->state != AlsaChannel::State::Opening; });
  return channel_->state == AlsaChannel::State::Open;
}

std::uint64_t AlsaNotes::Post(double hz, double seconds) {
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(channel_->mutex);
    if (channel_->state == AlsaChannel::State::Failed) return 0;
    ticket = ++channel_->lastTicket;
    channel_->pending = AlsaChannel::Note{hz, seconds, ticket, std::chrono::steady_clock::now()};
  }
  channel_->changed.notify_all();
  return ticket;
}

void AlsaNotes::Settle(std::uint64_t ticket, double capSeconds) {
  if (ticket == 0) return;
  std::unique_lock lock(channel_->mutex);
  channel_->changed.wait_for(lock, std::chrono::duration<double>(std::max(0.0, capSeconds)), [&] {
    return channel_->written >= ticket || channel_->state == AlsaChannel::State::Failed;
  });
}

// ---- The virtual console's tone ------------------------------------------------------------

namespace {

// The PC's timer counts at this rate; the speaker sounds at the rate divided by the count.
constexpr double PIT_HZ = 1193182.0;

unsigned PitCount(double hz) {
  return static_cast<unsigned>(std::clamp(std::lround(PIT_HZ / hz), 1L, 65535L));
}

}  // namespace

std::optional<ConsoleTone> ConsoleTone::Open(int fd) {
  char type = 0;
  if (fd < 0 || ioctl(fd, KDGKBTYPE, &type) != 0) return std::nullopt;
  return ConsoleTone(fd);
}

ConsoleTone::ConsoleTone(ConsoleTone&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), sounding_(std::exchange(other.sounding_, false)) {}

ConsoleTone& ConsoleTone::operator=(ConsoleTone&& other) noexcept {
  if (this != &other) {
    Stop();
    fd_ = std::exchange(other.fd_, -1);
    sounding_ = std::exchange(other.sounding_, false);
  }
  return *this;
}

ConsoleTone::~ConsoleTone() {
  Stop();
}

void ConsoleTone::Start(double hz, double limitSeconds) {
  if (fd_ < 0 || !(hz > 0)) return;
  const unsigned count = PitCount(hz);
  // KDMKTONE takes the length in whole milliseconds in its upper half.
  const auto ms = static_cast<unsigned>(std::clamp(std::ceil(limitSeconds * 1000), 1.0, 65535.0));
  if (ioctl(fd_, KDMKTONE, static_cast<unsigned long>((ms << 16) | count)) != 0 &&
      ioctl(fd_, KIOCSOUND, static_cast<unsigned long>(count)) != 0) {
    return;
  }
  sounding_ = true;
}

void ConsoleTone::Stop() {
  if (!sounding_) return;
  ioctl(fd_, KIOCSOUND, 0UL);
  sounding_ = false;
}

}  // namespace dd
