// The speaker and the audio layer under ALSA configurations of their own. ALSA reads its
// configuration once a process, so every case runs this binary again as a child with
// ALSA_CONFIG_PATH set: a file plugin over a null device captures the real samples, an empty
// configuration has no device, and a FIFO stands for a sound server that hangs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/cues.hpp"
#include "platform/clock.hpp"
#include "platform/speaker.hpp"
#include "support/scratch.hpp"

namespace fs = std::filesystem;

namespace {

using dd::test::AlsaScratch;

constexpr std::string_view PLAY_FLAG = "--play-notes";
// After the count: let the device open before the first note, which would otherwise go unheard
// if the worker were slow to open it.
constexpr std::string_view AWAIT_FLAG = "--await-device";

// ---- The child: plays notes, rings the bell, and says how long each call took -------------

int PlayNotes(int count, bool awaitDevice) {
  dd::SteadyClock clock;
  int bells = 0;
  {
    dd::AudioSpeaker speaker(
        clock, [&bells] { ++bells; }, dd::SoundChoiceFromEnvironment(-1));
    if (awaitDevice) std::printf("device %d\n", speaker.AwaitDevice(10.0) ? 1 : 0);
    for (int i = 0; i < count; ++i) {
      const auto start = std::chrono::steady_clock::now();
      speaker.Tone(i % 2 == 0 ? dd::LOW_HZ : dd::HIGH_HZ, dd::NOTE_SECONDS);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      std::printf("tone %.6f\n", took.count());
    }
    speaker.Bell();
  }
  std::printf("bells %d\n", bells);
  std::fflush(stdout);
  return 0;
}

// ---- The parent ------------------------------------------------------------------------------

struct Child {
  std::vector<double> tones;  // seconds each Tone call took
  int bells = -1;
  int device = -1;  // 1 when an ALSA device opened, if asked
  std::string err;
  bool finished = false;  // exited by itself, in time
  int status = -1;
};

// A child that is still running by then is taken to hang on exit.
constexpr double CHILD_DEADLINE_SECONDS = 30;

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

Child RunChild(const std::vector<std::string>& settings, int notes, bool awaitDevice) {
  Child child;
  std::vector<std::string> env = ChildEnvironment(settings);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string flag(PLAY_FLAG);
  std::string count = std::to_string(notes);
  std::string await(AWAIT_FLAG);
  std::array<char*, 5> argv = {const_cast<char*>("dealerduel_audio_tests"), flag.data(),
                               count.data(), awaitDevice ? await.data() : nullptr, nullptr};

  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return child;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execve("/proc/self/exe", argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close(out[0]);
    close(err[0]);
    return child;
  }

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(CHILD_DEADLINE_SECONDS);
  std::string text;
  std::array<pollfd, 2> fds{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
  int openPipes = 2;
  while (openPipes > 0 && std::chrono::steady_clock::now() < deadline) {
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? text : child.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --openPipes;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  while (waitpid(pid, &child.status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &child.status, 0);
      return child;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  child.finished = WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0;

  std::istringstream lines(text);
  std::string word;
  while (lines >> word) {
    if (word == "tone") {
      double seconds = 0;
      lines >> seconds;
      child.tones.push_back(seconds);
    } else if (word == "bells") {
      lines >> child.bells;
    } else if (word == "device") {
      lines >> child.device;
    }
  }
  return child;
}

// What every run must show whatever the device: the game's pace kept (a tone never ends before
// its note, and a hung device never holds it up: that would take seconds, while a busy machine's
// scheduling adds tens of ms at most; the tight figures are measured in bench/), the bell rung,
// nothing written over the table, and an exit that does not wait on the sound system.
constexpr double SLACK_SECONDS = 0.25;

void ExpectOrderlyRun(const Child& child, int notes) {
  ASSERT_TRUE(child.finished) << "the child did not exit in time by itself (status " << child.status
                              << ")";
  EXPECT_EQ(child.err, "") << "something was written on stderr";
  EXPECT_EQ(child.bells, 1);
  ASSERT_EQ(child.tones.size(), static_cast<std::size_t>(notes));
  for (std::size_t i = 0; i < child.tones.size(); ++i) {
    EXPECT_GE(child.tones[i], dd::NOTE_SECONDS) << "tone " << i << " was cut short";
    EXPECT_LT(child.tones[i], dd::NOTE_SECONDS + SLACK_SECONDS) << "tone " << i << " was held up";
  }
}

// ---- Reading back what was played ----------------------------------------------------------

struct Capture {
  int format = 0;
  int channels = 0;
  int rate = 0;
  int bits = 0;
  std::vector<std::int16_t> samples;
};

std::uint32_t Le(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// Empty when nothing was written.
Capture ReadWav(const fs::path& file) {
  Capture capture;
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return capture;
  }
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::size_t size = Le(bytes, at + 4, 4);
    const std::size_t body = at + 8;
    if (id == "fmt " && body + 16 <= bytes.size()) {
      capture.format = static_cast<int>(Le(bytes, body, 2));
      capture.channels = static_cast<int>(Le(bytes, body + 2, 2));
      capture.rate = static_cast<int>(Le(bytes, body + 4, 4));
      capture.bits = static_cast<int>(Le(bytes, body + 14, 2));
    } else if (id == "data") {
      // The length in the header is only filled in when the device closes: read to the end.
      for (std::size_t i = body; i + 2 <= bytes.size(); i += 2) {
        capture.samples.push_back(static_cast<std::int16_t>(Le(bytes, i, 2)));
      }
      break;
    }
    at = body + size + (size & 1);
  }
  return capture;
}

struct Burst {
  std::size_t first;  // first and last samples that are not silent
  std::size_t last;
};

// Runs of sound apart by at least a millisecond of silence.
std::vector<Burst> Bursts(const Capture& capture) {
  const auto gap = static_cast<std::size_t>(capture.rate / 1000);
  std::vector<Burst> bursts;
  for (std::size_t i = 0; i < capture.samples.size(); ++i) {
    if (capture.samples[i] == 0) continue;
    if (!bursts.empty() && i - bursts.back().last <= gap) {
      bursts.back().last = i;
    } else {
      bursts.push_back({i, i});
    }
  }
  return bursts;
}

// From the first to the last rising zero crossing, placed between samples by interpolation:
// a 15 ms tone has too few whole cycles for counting alone to come within 1 %.
double Frequency(const Capture& capture, const Burst& burst) {
  std::vector<double> rises;
  for (std::size_t i = burst.first + 1; i <= burst.last; ++i) {
    const double before = capture.samples[i - 1];
    const double after = capture.samples[i];
    if (before < 0 && after >= 0) {
      rises.push_back(static_cast<double>(i - 1) + before / (before - after));
    }
  }
  if (rises.size() < 2) return 0;
  return static_cast<double>(rises.size() - 1) * capture.rate / (rises.back() - rises.front());
}

double Seconds(const Capture& capture, std::size_t samples) {
  return static_cast<double>(samples) / capture.rate;
}

// Of each 18.75 ms note.
constexpr double TONE_SECONDS = 0.015625;

void ExpectTwoNotes(const Capture& capture) {
  EXPECT_EQ(capture.format, 1) << "not PCM";
  EXPECT_EQ(capture.channels, 1);
  EXPECT_EQ(capture.bits, 16);
  ASSERT_GT(capture.rate, 0);
  const std::vector<Burst> bursts = Bursts(capture);
  ASSERT_EQ(bursts.size(), 2u) << "expected two tones in " << capture.samples.size() << " samples";
  const std::array<double, 2> expected = {dd::LOW_HZ, dd::HIGH_HZ};
  for (std::size_t i = 0; i < bursts.size(); ++i) {
    SCOPED_TRACE("tone " + std::to_string(i));
    EXPECT_NEAR(Frequency(capture, bursts[i]), expected[i], expected[i] * 0.01);
    EXPECT_NEAR(Seconds(capture, bursts[i].last - bursts[i].first + 1), TONE_SECONDS, 0.0005);
  }
  EXPECT_NEAR(Seconds(capture, bursts[1].first - bursts[0].first), dd::NOTE_SECONDS, 0.0001)
      << "onset to onset";
}

bool HaveAlsa() {
#if DEALERDUEL_HAVE_ALSA
  return true;
#else
  return false;
#endif
}

// ---- The cases -----------------------------------------------------------------------------

TEST(AlsaSpeaker, PlaysTheTwoTonesAsNotesOfTheirLength) {
  if (!HaveAlsa()) GTEST_SKIP() << "built without ALSA";
  AlsaScratch alsa;
  const fs::path wav = alsa.Dir().File("played.wav");
  const Child child = RunChild({AlsaScratch::Setting(alsa.Capture(wav))}, 2, true);
  ExpectOrderlyRun(child, 2);
  EXPECT_EQ(child.device, 1);
  ExpectTwoNotes(ReadWav(wav));
}

enum class Trouble { NoDevice, FifoNobodyOpens, FifoNobodyReads };

struct TroubleCase {
  const char* name;
  Trouble trouble;
};

void PrintTo(const TroubleCase& c, std::ostream* os) {
  *os << c.name;
}

class AlsaTrouble : public testing::TestWithParam<TroubleCase> {};

// More notes than a pipe holds, so that a device stuck part-way is met too.
constexpr int MANY_NOTES = 48;

TEST_P(AlsaTrouble, KeepsThePaceAndLetsTheGameEnd) {
  AlsaScratch alsa;
  std::string config;
  switch (GetParam().trouble) {
    case Trouble::NoDevice:
      config = alsa.NoDevice();
      break;
    case Trouble::FifoNobodyOpens:
      config = alsa.HungOnOpen();
      break;
    case Trouble::FifoNobodyReads:
      config = alsa.HungWhilePlaying();
      break;
  }
  const Child child = RunChild({AlsaScratch::Setting(config)}, MANY_NOTES, false);
  ExpectOrderlyRun(child, MANY_NOTES);
  if (alsa.StuckReader() >= 0 && HaveAlsa()) {
    // The device opened and took notes before it stuck.
    char byte = 0;
    EXPECT_EQ(read(alsa.StuckReader(), &byte, 1), 1) << "nothing reached the stuck device";
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, AlsaTrouble,
                         testing::Values(TroubleCase{"NoDevice", Trouble::NoDevice},
                                         TroubleCase{"HungOnOpen", Trouble::FifoNobodyOpens},
                                         TroubleCase{"HungWhilePlaying", Trouble::FifoNobodyReads}),
                         [](const testing::TestParamInfo<TroubleCase>& param) {
                           return std::string(param.param.name);
                         });

struct SettingCase {
  const char* name;
  std::vector<std::string> env;
  bool heard;
};

void PrintTo(const SettingCase& c, std::ostream* os) {
  *os << c.name;
}

class SoundSetting : public testing::TestWithParam<SettingCase> {};

TEST_P(SoundSetting, DecidesWhetherTheCardPlays) {
  if (GetParam().heard && !HaveAlsa()) GTEST_SKIP() << "built without ALSA";
  AlsaScratch alsa;
  const fs::path wav = alsa.Dir().File("played.wav");
  std::vector<std::string> env = GetParam().env;
  env.push_back(AlsaScratch::Setting(alsa.Capture(wav)));
  const Child child = RunChild(env, 2, true);
  ExpectOrderlyRun(child, 2);
  EXPECT_EQ(child.device, GetParam().heard ? 1 : 0);
  const Capture capture = ReadWav(wav);
  if (GetParam().heard) {
    ExpectTwoNotes(capture);
  } else {
    EXPECT_TRUE(Bursts(capture).empty()) << "the sound card played";
  }
}

const char* const SSH_CONNECTION = "SSH_CONNECTION=127.0.0.1 50022 127.0.0.1 22";

INSTANTIATE_TEST_SUITE_P(
    Environment, SoundSetting,
    testing::Values(SettingCase{"SshConnection", {SSH_CONNECTION}, false},
                    SettingCase{"SshClient", {"SSH_CLIENT=127.0.0.1 50022 22"}, false},
                    SettingCase{"SshTty", {"SSH_TTY=/dev/pts/9"}, false},
                    SettingCase{"Off", {"DEALERDUEL_SOUND=off"}, false},
                    SettingCase{"ConsoleOffAVirtualConsole", {"DEALERDUEL_SOUND=console"}, false},
                    SettingCase{
                        "AlsaForcedOverSsh", {SSH_CONNECTION, "DEALERDUEL_SOUND=alsa"}, true},
                    SettingCase{"UnknownMeansAuto", {"DEALERDUEL_SOUND=loud"}, true}),
    [](const testing::TestParamInfo<SettingCase>& param) { return std::string(param.param.name); });

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && argv[1] == PLAY_FLAG) {
    return PlayNotes(std::atoi(argv[2]), argc >= 4 && argv[3] == AWAIT_FLAG);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
