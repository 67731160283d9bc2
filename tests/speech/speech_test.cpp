// SpeechOutput against a real speech-dispatcher of the test's own: its configuration, socket and
// logs in a scratch directory, and the generic output module set to append each text it is given
// to a file, so that the file reads back what would have been said.
#include "speech/speech.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch.hpp"

// Under the sanitizers: libspeechd keeps a string of each spd_open2 that fails (its reason, the
// socket's name), once a run, and the whole stack of each allocation lets the leak check see that
// the string is libspeechd's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:spd_open2\n";
}
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}

namespace dd::speech {
namespace {

using Clock = std::chrono::steady_clock;

// Waits on another process, not on the game: how long the server may take to start or to say a
// line on a loaded machine before the test gives up.
constexpr auto PATIENCE = std::chrono::seconds(20);

bool WaitFor(const std::function<bool()>& ready) {
  const auto until = Clock::now() + PATIENCE;
  while (!ready()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t colon = dirs.find(':', at);
    if (colon == std::string::npos) colon = dirs.size();
    const std::string candidate = dirs.substr(at, colon - at) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = colon + 1;
  }
  return {};
}

// Lines of the file, each without its newline.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// A line that holds its "speech" for a minute, long past PATIENCE: only a cancel ends it early.
constexpr std::string_view LONG_LINE =
    "A long line: the rules, naturals pay 3 to 2, the dealer hits soft 17.";

class SpeechServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string server = OnPath("speech-dispatcher");
    if (server.empty()) {
      GTEST_SKIP() << "speech-dispatcher is not installed (scripts/setup.sh test installs it)";
    }
    const std::string conf = dir_.File("conf");
    std::filesystem::create_directories(conf + "/modules");
    std::filesystem::create_directories(dir_.File("log"));
    std::filesystem::create_directories(dir_.File("run"));
    test::WriteFile(conf + "/speechd.conf",
                    "LogLevel 3\n"
                    "LogDir \"" +
                        dir_.File("log") +
                        "\"\n"
                        "AddModule \"generic\" \"sd_generic\" \"generic.conf\"\n"
                        "DefaultModule generic\n"
                        "DefaultLanguage \"en\"\n"
                        // The module opens a sound device though its command plays nothing.
                        "AudioOutputMethod \"alsa\"\n");
    // The module puts the text, its quotes escaped, in place of the first $DATA alone; one chunk
    // a line (its one delimiter, the byte 1, occurs in none), in UTF-8 for the language the game
    // sets.
    test::WriteFile(conf + "/modules/generic.conf",
                    "GenericExecuteSynth \"d='$DATA'; printf '%s\\\\n' \\\"$d\\\" >> " + said_ +
                        "; case \\\"$d\\\" in 'A long line'*) sleep 60;; esac\"\n"
                        "GenericLanguage \"en\" \"en\" \"utf-8\"\n"
                        "AddVoice \"en\" \"MALE1\" \"plain\"\n"
                        "GenericMaxChunkLength 4000\n"
                        "GenericDelimiters \"\x01\"\n");
    test::WriteFile(dir_.File("alsa.conf"), "pcm.!default { type null }\n");

    pid_ = fork();
    ASSERT_GE(pid_, 0) << std::strerror(errno);
    if (pid_ == 0) {
      // A group of its own, so that the module and its commands go with the server.
      setpgid(0, 0);
      setenv("ALSA_CONFIG_PATH", dir_.File("alsa.conf").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", dir_.File("run").c_str(), 1);
      setenv("HOME", dir_.path().c_str(), 1);
      const std::string log = dir_.File("log");
      const std::string pid = dir_.File("run/speechd.pid");
      execl(server.c_str(), "speech-dispatcher", "-s", "-t", "0", "-C", conf.c_str(), "-c",
            "unix_socket", "-S", socket_.c_str(), "-P", pid.c_str(), "-L", log.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(pid_, pid_);
    bool exited = false;
    const bool up = WaitFor([&] {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) exited = true;
      return exited || std::filesystem::exists(socket_);
    });
    if (exited || !up) {
      if (exited) pid_ = -1;
      GTEST_SKIP() << "speech-dispatcher cannot start here: "
                   << test::ReadFile(dir_.File("log/speech-dispatcher.log"));
    }
  }

  void TearDown() override {
    output_.Close();
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }

  std::string Said() const { return test::ReadFile(said_); }
  bool SaidHas(std::string_view line) const {
    const std::vector<std::string> lines = Lines(Said());
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  test::TempDir dir_{"dealerduel-speech"};
  std::string socket_ = dir_.File("speechd.sock");
  std::string said_ = dir_.File("said.txt");
  pid_t pid_ = -1;
  SpeechOutput output_;
};

TEST_F(SpeechServer, EveryLineIsSaidOnceInOrderAndByteForByte) {
  ASSERT_EQ(output_.OpenSocket(socket_), "");
  ASSERT_TRUE(output_.IsOpen());
  // The pound sign, a colon, an apostrophe, double quotes and a shell's $ and backquote: the
  // game's texts, and what a line must not be taken for.
  const std::vector<std::string> lines = {
      "Wager? Balance £250. Type an amount and RETURN, ESC to leave.",
      "You have the six of spades and the eight of clubs: 14.",
      "The dealer's remark: \"Luck's a lady, $HOME `date`.\"",
      "The dealer has blackjack: you lose £10.",
  };
  for (const std::string& line : lines) output_.Say(line);
  output_.Say("");  // says nothing, and takes no place in the order
  ASSERT_TRUE(WaitFor([&] { return Lines(Said()).size() >= lines.size(); })) << Said();
  EXPECT_EQ(Lines(Said()), lines);
}

TEST_F(SpeechServer, AKeyCutsTheLineSaidAndDropsThoseQueued) {
  ASSERT_EQ(output_.OpenSocket(socket_), "");
  output_.Say(LONG_LINE);
  ASSERT_TRUE(WaitFor([&] { return SaidHas(LONG_LINE); })) << Said();
  // Queued behind a line that holds the voice for a minute: only the cancel lets the next one
  // through within the test's patience, and the one queued is never said.
  output_.Say("Queued behind the long line.");
  output_.Interrupt();
  output_.Say("Dealer shows the king of hearts.");
  ASSERT_TRUE(WaitFor([&] { return SaidHas("Dealer shows the king of hearts."); })) << Said();
  EXPECT_EQ(Lines(Said()),
            (std::vector<std::string>{std::string(LONG_LINE), "Dealer shows the king of hearts."}));
}

TEST_F(SpeechServer, LinesAfterAnInterruptWithNothingSaidAreSaid) {
  ASSERT_EQ(output_.OpenSocket(socket_), "");
  output_.Interrupt();
  output_.Say("Push.");
  output_.Interrupt();
  output_.Say("You win £20.");
  ASSERT_TRUE(WaitFor([&] { return SaidHas("You win £20."); })) << Said();
  // "Push." may have been cut before it started: only what was said must be in its place.
  const std::vector<std::string> said = Lines(Said());
  EXPECT_EQ(said.back(), "You win £20.");
  for (const std::string& line : said) EXPECT_TRUE(line == "Push." || line == "You win £20.");
}

// The server ends under the game: the lines after it go nowhere, and neither a SIGPIPE (the test,
// unlike the game, does not ignore it) nor a wait on the dead socket touches the caller.
TEST_F(SpeechServer, AServerGoneMidGameSilencesTheLinesAndNothingElse) {
  ASSERT_EQ(output_.OpenSocket(socket_), "");
  output_.Say("Push.");
  ASSERT_TRUE(WaitFor([&] { return SaidHas("Push."); })) << Said();
  ::kill(-pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  for (int i = 0; i < 50; ++i) output_.Say("You win £20.");
  output_.Interrupt();
  output_.Close();
  EXPECT_FALSE(output_.IsOpen());
  EXPECT_EQ(Lines(Said()), std::vector<std::string>{"Push."});
}

TEST(SpeechWithoutServer, ASocketNobodyListensOnGivesTheReasonAndSaysNothing) {
  test::TempDir dir("dealerduel-speech");
  SpeechOutput output;
  const std::string reason = output.OpenSocket(dir.File("nobody.sock"));
  EXPECT_NE(reason, "");
  EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
  EXPECT_FALSE(output.IsOpen());
  output.Say("Push.");  // no server: nothing happens, nothing fails
  output.Interrupt();
  output.Close();
}

TEST(SpeechWithoutServer, MakeSpeechGivesTheOneLineAndNoOutput) {
  test::TempDir dir("dealerduel-speech");
  // The player's address names a socket nobody listens on; autospawn starts no server for it.
  const std::string address = "unix_socket:" + dir.File("nobody.sock");
  const char* before = std::getenv("SPEECHD_ADDRESS");
  const std::string saved = before != nullptr ? before : "";
  setenv("SPEECHD_ADDRESS", address.c_str(), 1);
  const MadeSpeech made = MakeSpeech();
  if (before != nullptr) {
    setenv("SPEECHD_ADDRESS", saved.c_str(), 1);
  } else {
    unsetenv("SPEECHD_ADDRESS");
  }
  EXPECT_EQ(made.output, nullptr);
  const std::string head = "Speech: no speech server answered (";
  const std::string tail = "); going on in text.";
  ASSERT_GT(made.notice.size(), head.size() + tail.size()) << made.notice;
  EXPECT_EQ(made.notice.substr(0, head.size()), head);
  EXPECT_EQ(made.notice.substr(made.notice.size() - tail.size()), tail);
  EXPECT_EQ(made.notice.find('\n'), std::string::npos) << made.notice;
}

// A server that answers the greeting and then never again: the caller's Say still returns at
// once, and Close gives up on it after its grace instead of hanging the game's exit.
TEST(SpeechWithoutServer, AServerThatStopsAnsweringHoldsNeitherSayNorClose) {
  test::TempDir dir("dealerduel-speech");
  const std::string path = dir.File("mute.sock");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  std::atomic<bool> mute{false};
  std::thread server([&] {
    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) return;
    std::string pending;
    char buffer[512];
    for (;;) {
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
        pending.erase(0, end + 2);
        if (!mute) (void)!::write(client, "208 OK\r\n", 8);
      }
    }
    ::close(client);
  });
  SpeechOutput output;
  ASSERT_EQ(output.OpenSocket(path), "");
  mute = true;
  for (int i = 0; i < 100; ++i) output.Say("You win £20.");
  output.Interrupt();
  output.Close();
  EXPECT_FALSE(output.IsOpen());
  server.join();
  ::close(listener);
}

TEST(SpeechLine, TheNoticeWrapsTheReason) {
  EXPECT_EQ(NoServerLine("Can't connect to unix socket: No such file or directory"),
            "Speech: no speech server answered (Can't connect to unix socket: No such file or "
            "directory); going on in text.");
}

}  // namespace
}  // namespace dd::speech
