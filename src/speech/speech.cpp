#include "speech/speech.hpp"

#include <libspeechd.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <utility>

namespace dd::speech {

namespace {

// libspeechd's reasons end in a newline and may hold more than one line; the game shows one.
std::string OneLine(const char* text) {
  std::string line = text != nullptr ? text : "";
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (line.empty()) line = "no reason given";
  return line;
}

SPDConnection* Spd(void* connection) {
  return static_cast<SPDConnection*>(connection);
}

}  // namespace

SpeechOutput::~SpeechOutput() {
  Close();
}

std::string SpeechOutput::Open() {
  if (IsOpen()) return {};
  char* error = nullptr;
  // Autospawn as screen readers do: a desktop session starts the server on the first client.
  SPDConnection* connection = spd_open2(CLIENT_NAME.data(), "main", nullptr, SPD_MODE_SINGLE,
                                        nullptr, /*autospawn=*/1, &error);
  return Connected(connection, error);
}

std::string SpeechOutput::OpenSocket(const std::string& path) {
  if (IsOpen()) return {};
  SPDConnectionAddress address{};
  address.method = SPD_METHOD_UNIX_SOCKET;
  std::string name = path;
  address.unix_socket_name = name.data();
  char* error = nullptr;
  SPDConnection* connection = spd_open2(CLIENT_NAME.data(), "main", nullptr, SPD_MODE_SINGLE,
                                        &address, /*autospawn=*/0, &error);
  return Connected(connection, error);
}

std::string SpeechOutput::Connected(void* opened, char* error) {
  SPDConnection* connection = Spd(opened);
  std::string reason;
  if (connection == nullptr) reason = OneLine(error);
  std::free(error);
  if (connection == nullptr) return reason;
  // The game's lines are English whatever the locale: a German voice would misread them.
  spd_set_language(connection, "en");
  // Every character is text to the game: a line is never read as SSML markup.
  spd_set_data_mode(connection, SPD_DATA_TEXT);
  connection_ = connection;
  closing_ = false;
  done_ = false;
  worker_ = std::thread([this] { Work(); });
  return {};
}

void SpeechOutput::Say(std::string_view line) {
  if (line.empty() || !IsOpen()) return;
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(Command{false, std::string(line)});
  }
  wake_.notify_one();
}

void SpeechOutput::Interrupt() {
  if (!IsOpen()) return;
  {
    const std::lock_guard lock(mutex_);
    // Lines not yet sent are dropped here; the server drops the one it says and those it holds.
    queue_.clear();
    queue_.push_back(Command{true, {}});
  }
  wake_.notify_one();
}

void SpeechOutput::Close() {
  if (!IsOpen()) return;
  {
    std::unique_lock lock(mutex_);
    closing_ = true;
    wake_.notify_one();
    if (!finished_.wait_for(lock, std::chrono::milliseconds(CLOSE_GRACE_MS),
                            [this] { return done_; })) {
      // The worker waits on a reply that is not coming: an end of the socket ends its wait.
      queue_.clear();
      ::shutdown(Spd(connection_)->socket, SHUT_RDWR);
    }
  }
  worker_.join();
  spd_close(Spd(connection_));
  connection_ = nullptr;
  queue_.clear();
}

// The only thread that talks to the server: each call is a write of the socket and a wait for
// the server's short reply, which a busy or stuck server may hold back.
void SpeechOutput::Work() {
  // A server gone mid-game makes the next write fail with EPIPE, not a SIGPIPE that ends the game
  // in a caller that has not set SIGPIPE aside; the signal is this thread's, held for ever.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  for (;;) {
    Command command;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) {  // closing, and everything sent
        done_ = true;
        finished_.notify_all();
        return;
      }
      command = std::move(queue_.front());
      queue_.pop_front();
    }
    if (command.cancel) {
      spd_cancel(Spd(connection_));
    } else {
      // MESSAGE: queued in order behind the lines before (TEXT would drop all but the latest).
      spd_say(Spd(connection_), SPD_MESSAGE, command.line.c_str());
    }
  }
}

std::string NoServerLine(std::string_view reason) {
  std::string line = "Speech: no speech server answered (";
  line += reason;
  line += "); going on in text.";
  return line;
}

MadeSpeech MakeSpeech() {
  MadeSpeech made;
  made.output = std::make_unique<SpeechOutput>();
  if (std::string reason = made.output->Open(); !reason.empty()) {
    made.output.reset();
    made.notice = NoServerLine(reason);
  }
  return made;
}

}  // namespace dd::speech
