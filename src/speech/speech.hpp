#pragma once
// The lines of the game said aloud through speech-dispatcher, as a screen reader says them: in
// order, and cut short when the player presses a key.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace dd::speech {

// The client name the speech server and its logs know the game by.
inline constexpr std::string_view CLIENT_NAME = "dealerduel";
// How long the game's exit waits for the lines still queued to reach the server.
inline constexpr int CLOSE_GRACE_MS = 2000;

class SpeechOutput {
 public:
  SpeechOutput() = default;
  ~SpeechOutput();
  SpeechOutput(const SpeechOutput&) = delete;
  SpeechOutput& operator=(const SpeechOutput&) = delete;

  // Connects to the player's own speech server (SPEECHD_ADDRESS, or the default socket,
  // started by libspeechd's autospawn where it is not running). Empty when it answered, else
  // libspeechd's reason, one line.
  [[nodiscard]] std::string Open();
  // Connects to the server on the unix socket `path`, starting none.
  [[nodiscard]] std::string OpenSocket(const std::string& path);
  [[nodiscard]] bool IsOpen() const { return connection_ != nullptr; }

  // Queues a line (UTF-8), said after those before it. The caller's thread never waits on the
  // server: a worker sends the line. An empty line is not sent; before Open, nothing is.
  void Say(std::string_view line);
  // Cuts short the line being said and drops those queued, for a key press.
  void Interrupt();
  // Sends what is queued, then leaves the server; the destructor does the same. A server that
  // holds back its replies is left after CLOSE_GRACE, the lines not sent dropped.
  void Close();

 private:
  struct Command {
    bool cancel = false;
    std::string line;
  };
  // libspeechd's SPDConnection, an unnamed struct that cannot be declared ahead.
  std::string Connected(void* connection, char* error);
  void Work();

  void* connection_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<Command> queue_;
  bool closing_ = false;
  bool done_ = false;
  std::thread worker_;
};

// The one line the game shows where no speech server answered, `reason` libspeechd's.
[[nodiscard]] std::string NoServerLine(std::string_view reason);

// For --speak: the player's speech server opened, or none and the line that says why. The
// presenter says every line it writes through `output` when there is one, calls Interrupt on
// each key, and writes `notice` once when it is not empty.
struct MadeSpeech {
  std::unique_ptr<SpeechOutput> output;
  std::string notice;
};
[[nodiscard]] MadeSpeech MakeSpeech();

}  // namespace dd::speech
