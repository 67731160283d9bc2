// The speaker's pace on the real clock, and the real intro through the real terminal.
//
//   bench_audio tones   how long one Tone call takes with the sound off, and through ALSA with
//                       no device, with a capture device and with a device that hangs; beside
//                       the bare waits the speaker is made of
//   bench_audio intro   the length of the intro through a CursesTerminal on a pty of our own,
//                       with the tones switched off (F10) and on with no device
//
// ALSA reads its configuration once a process, so each device configuration of `tones` runs in
// a child of its own (this binary again) with ALSA_CONFIG_PATH pointing at a private file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/random.hpp"
#include "game/cues.hpp"
#include "game/game.hpp"
#include "game/intro.hpp"
#include "input/keyboard.hpp"
#include "platform/clock.hpp"
#include "platform/speaker.hpp"
#include "platform/terminal.hpp"
#include "screen/layout.hpp"
#include "support.hpp"
#include "support/scratch.hpp"

namespace fs = std::filesystem;

namespace dd::bench {
namespace {

constexpr int TONE_CALLS = 100;
// The longest a tone may hold the game up: its note, then the wait for the sound worker.
constexpr double TONE_CAP = NOTE_SECONDS + AudioSpeaker::SETTLE_CAP_SECONDS;
// A child still running by then is stuck, and is killed.
constexpr double CHILD_DEADLINE_SECONDS = 30;
constexpr std::string_view CHILD_MODE = "tones-child";

// The intro's banner walks 23 steps down the table and 13 back up, a tone and a tick each.
constexpr int INTRO_STEPS = 36;
constexpr int INTRO_RUNS = 3;

double SteadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- The child: TONE_CALLS tones, each timed on steady_clock --------------------------------

int ToneChild(bool awaitDevice) {
  SteadyClock clock;
  std::vector<double> took;
  took.reserve(TONE_CALLS);
  bool opened = false;
  {
    AudioSpeaker speaker(clock, {}, SoundChoiceFromEnvironment(-1));
    if (awaitDevice) speaker.AwaitDevice(10.0);
    for (int i = 0; i < TONE_CALLS; ++i) {
      const auto start = std::chrono::steady_clock::now();
      speaker.Tone(i % 2 == 0 ? HIGH_HZ : LOW_HZ, NOTE_SECONDS);
      took.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Whether a device had opened by the end (a hung one may have opened and then stuck).
    opened = speaker.AwaitDevice(0.0);
  }
  // Printed after the calls, so that no write to the pipe falls inside one.
  std::printf("opened %d\n", opened ? 1 : 0);
  for (const double t : took) std::printf("tone %.9f\n", t);
  std::fflush(stdout);
  return 0;
}

// ---- The parent ------------------------------------------------------------------------------

struct ChildRun {
  std::vector<double> tones;
  int opened = -1;
};

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    if (name == "ALSA_CONFIG_PATH" || name == "DEALERDUEL_SOUND" || name == "SSH_CONNECTION" ||
        name == "SSH_CLIENT" || name == "SSH_TTY") {
      continue;
    }
    env.emplace_back(entry);
  }
  env.insert(env.end(), settings.begin(), settings.end());
  return env;
}

ChildRun RunChild(const std::vector<std::string>& settings, bool awaitDevice) {
  std::vector<std::string> env = ChildEnvironment(settings);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string mode(CHILD_MODE);
  std::string await = awaitDevice ? "1" : "0";
  std::array<char*, 4> argv = {const_cast<char*>("bench_audio"), mode.data(), await.data(),
                               nullptr};

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  const pid_t pid = fork();
  if (pid == 0) {
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    execve("/proc/self/exe", argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    throw std::runtime_error("fork failed");
  }

  std::string text;
  const double deadline = SteadyNow() + CHILD_DEADLINE_SECONDS;
  for (;;) {
    const double left = deadline - SteadyNow();
    if (left <= 0) break;
    pollfd fd{out[0], POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (SteadyNow() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      throw std::runtime_error("a tone child did not finish in time");
    }
    SleepFor(0.005);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("a tone child failed (status " + std::to_string(status) + ")");
  }

  ChildRun run;
  std::istringstream lines(text);
  std::string word;
  while (lines >> word) {
    if (word == "tone") {
      double seconds = 0;
      lines >> seconds;
      run.tones.push_back(seconds);
    } else if (word == "opened") {
      lines >> run.opened;
    }
  }
  if (run.tones.size() != static_cast<std::size_t>(TONE_CALLS)) {
    throw std::runtime_error("a tone child reported " + std::to_string(run.tones.size()) +
                             " calls");
  }
  return run;
}

void ReportTones(std::string_view name, const std::vector<double>& tones) {
  int over = 0;
  int early = 0;
  for (const double t : tones) {
    if (t > TONE_CAP) ++over;
    if (t < NOTE_SECONDS) ++early;
  }
  const std::string key = "tones." + std::string(name);
  Report(stdout, key + "_ms", SpreadOf(tones), 1e3);
  Report(stdout, key + ".over_cap", over);
  Report(stdout, key + ".early", early);
}

// What the speaker is made of, with no audio at all: sleeping to the note's end on the clock
// (as every tone does), and that followed by a wait of the settle cap that nothing answers (as
// a tone does when the worker is stuck). The timers' own lateness, on this machine.
std::vector<double> BareWaits(bool withSettle) {
  SteadyClock clock;
  std::mutex mutex;
  std::condition_variable never;
  std::vector<double> took;
  for (int i = 0; i < TONE_CALLS; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double end = clock.Now() + NOTE_SECONDS;
    for (double left = end - clock.Now(); left > 0; left = end - clock.Now()) {
      std::this_thread::sleep_for(std::chrono::duration<double>(left));
    }
    if (withSettle) {
      std::unique_lock lock(mutex);
      never.wait_for(lock, std::chrono::duration<double>(AudioSpeaker::SETTLE_CAP_SECONDS),
                     [] { return false; });
    }
    took.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return took;
}

int Tones() {
  test::AlsaScratch scratch;
  const std::string empty = test::AlsaScratch::Setting(scratch.NoDevice());
  const std::string alsa = "DEALERDUEL_SOUND=alsa";

  ReportTones("sleep", BareWaits(false));
  ReportTones("sleep_settle", BareWaits(true));

  ReportTones("off", RunChild({"DEALERDUEL_SOUND=off", empty}, false).tones);

  // The game does not wait for the device either: the first tones may come while it opens.
  ChildRun none = RunChild({alsa, empty}, false);
  ReportTones("none", none.tones);
  Report(stdout, "tones.none.opened", none.opened);

  const fs::path wav = scratch.Dir().File("played.wav");
  const std::string capture = test::AlsaScratch::Setting(scratch.Capture(wav));
  ChildRun captured = RunChild({alsa, capture}, true);
  ReportTones("capture", captured.tones);
  Report(stdout, "tones.capture.opened", captured.opened);
  std::error_code ignored;
  const auto wavBytes = fs::file_size(wav, ignored);
  Report(stdout, "tones.capture.wav_bytes",
         wavBytes == static_cast<std::uintmax_t>(-1) ? 0.0 : static_cast<double>(wavBytes));

  // A FIFO that nobody opens: the device's open blocks for ever.
  ChildRun hungOpen = RunChild({alsa, test::AlsaScratch::Setting(scratch.HungOnOpen())}, false);
  ReportTones("hung_open", hungOpen.tones);
  Report(stdout, "tones.hung_open.opened", hungOpen.opened);

  // A FIFO that is open but never read: the device opens, takes notes until the pipe is full,
  // then blocks in a write for ever.
  ChildRun hungPlay =
      RunChild({alsa, test::AlsaScratch::Setting(scratch.HungWhilePlaying())}, false);
  ReportTones("hung_play", hungPlay.tones);
  Report(stdout, "tones.hung_play.opened", hungPlay.opened);

  Report(stdout, "tones.calls", TONE_CALLS);
  Report(stdout, "tones.cap_ms", TONE_CAP * 1e3);
  return 0;
}

// ---- The intro on the real terminal ------------------------------------------------------------

// Passes the tones on and counts them: one a step while the sound is on.
class CountingSpeaker final : public Speaker {
 public:
  explicit CountingSpeaker(Speaker& inner) : inner_(inner) {}
  void Tone(double hz, double seconds) override {
    ++tones;
    inner_.Tone(hz, seconds);
  }
  void Bell() override { inner_.Bell(); }
  int tones = 0;

 private:
  Speaker& inner_;
};

int Intro() {
  test::AlsaScratch scratch;
  // Set before anything touches ALSA, which reads it once.
  setenv("ALSA_CONFIG_PATH", scratch.NoDevice().c_str(), 1);
  OnPty pty;
  std::vector<double> off;
  std::vector<double> on;
  int tonesPerRun = -1;
  bool opened = true;
  {
    SteadyClock clock;
    CursesTerminal terminal(clock);
    AudioSpeaker speaker(
        clock, [&terminal] { terminal.Bell(); }, SoundChoice{SoundOutput::Alsa, false, -1});
    // By the intro the game has set up the terminal and read its file: the device has long
    // failed to open. Here it would still be trying at the first tone.
    opened = speaker.AwaitDevice(5.0);
    CountingSpeaker counting(speaker);
    SeededRandom random(1);
    Game game(Services{terminal, clock, counting, random});
    for (int run = 0; run < INTRO_RUNS; ++run) {
      for (const bool soundOn : {false, true}) {
        game.state.soundOn = soundOn ? 1 : 0;
        counting.tones = 0;
        const auto start = std::chrono::steady_clock::now();
        PlayIntroAnimation(game);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        (soundOn ? on : off).push_back(took);
        if (soundOn) tonesPerRun = counting.tones;
      }
    }
    terminal.Restore();
  }
  const double ticksAndPause = INTRO_STEPS * Keyboard::TICK + Keyboard::PAUSE;
  Report(pty.report, "intro.runs", INTRO_RUNS);
  Report(pty.report, "intro.tones", tonesPerRun);
  Report(pty.report, "intro.opened", opened ? 1 : 0);
  Report(pty.report, "intro.expected_off_s", ticksAndPause);
  Report(pty.report, "intro.expected_on_s", ticksAndPause + INTRO_STEPS * NOTE_SECONDS);
  Report(pty.report, "intro.off_s", SpreadOf(off), 1);
  Report(pty.report, "intro.on_s", SpreadOf(on), 1);
  return 0;
}

}  // namespace
}  // namespace dd::bench

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  try {
    if (mode == dd::bench::CHILD_MODE && argc == 3) {
      return dd::bench::ToneChild(std::string_view(argv[2]) == "1");
    }
    if (mode == "tones" && argc == 2) return dd::bench::Tones();
    if (mode == "intro" && argc == 2) return dd::bench::Intro();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_audio %s: %s\n", mode.c_str(), e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: %s tones|intro\n", argv[0]);
  return 2;
}
