#include "platform/line_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>

#include "base/errors.hpp"
#include "platform/tty_input.hpp"

namespace dd {
namespace {

// The tty's modes as found, for a signal that ends the run to give back (tcsetattr is safe in a
// handler); the run then ends by the signal, unsaved, as a hang-up ends the table's.
termios foundModes{};
volatile std::sig_atomic_t modesSaved = 0;

// The raw modes the game reads keys in, for a stop to put back on continuing.
termios rawModes{};

void GiveModesBackAndDie(int sig) {
  if (modesSaved != 0) (void)tcsetattr(STDIN_FILENO, TCSANOW, &foundModes);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// A stop (Ctrl-Z, or SIGTSTP from outside): the tty's own modes for the shell while stopped,
// the raw ones again on continuing. Every call here is safe in a handler.
void StopWithModesBack(int /*sig*/) {
  const int saved = errno;
  if (modesSaved != 0) (void)tcsetattr(STDIN_FILENO, TCSANOW, &foundModes);
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  (void)sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  (void)std::raise(SIGTSTP);  // stopped here until SIGCONT
  (void)sigprocmask(SIG_BLOCK, &tstp, nullptr);
  std::signal(SIGTSTP, StopWithModesBack);
  if (modesSaved != 0) (void)tcsetattr(STDIN_FILENO, TCSANOW, &rawModes);
  errno = saved;
}

}  // namespace

struct LineTerminal::Saved {
  explicit Saved(Clock& clock) : input(clock) {}
  termios modes{};
  TtyInput input;
};

// Ctrl-C and Ctrl-Z reach us as their bytes (the tty's signals are off, so that the modes are
// always given back): Ctrl-C leaves as F1 does, as at the table; Ctrl-Z stops the game for the
// shell, and once it is continued the player is told where the game stands.
class ControlKeys final : public KeySink {
 public:
  ControlKeys(KeySink& sink, bool tty, const std::function<void()>& resumed)
      : sink_(sink), tty_(tty), resumed_(resumed) {}
  void Key(std::string_view text) override {
    if (text == "\x03") {
      sink_.HotkeyPressed(Hotkey::F1);
    } else if (text == "\x1a" && tty_) {
      (void)std::raise(SIGTSTP);
      if (resumed_) resumed_();
    } else {
      sink_.Key(text);
    }
  }
  void HotkeyPressed(Hotkey key) override { sink_.HotkeyPressed(key); }

 private:
  KeySink& sink_;
  bool tty_;
  const std::function<void()>& resumed_;
};

// What the decoder makes of a script's bytes, kept in order.
class LineTerminal::Queue final : public KeySink {
 public:
  explicit Queue(std::deque<Event>& events) : events_(events) {}
  void Key(std::string_view text) override { events_.push_back(Event{std::string(text)}); }
  void HotkeyPressed(Hotkey key) override { events_.push_back(Event{{}, true, key}); }

 private:
  std::deque<Event>& events_;
};

LineTerminal::LineTerminal(Clock& clock) : clock_(clock) {
  tty_ = isatty(STDIN_FILENO) == 1;
  const char* term = std::getenv("TERM");
  decoder_ = KeyDecoder(DecoderOptions::ForTerm(term != nullptr ? term : ""));
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  if (!tty_) return;
  saved_ = std::make_unique<Saved>(clock);
  if (tcgetattr(STDIN_FILENO, &saved_->modes) == 0) {
    termios raw = saved_->modes;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    foundModes = saved_->modes;
    rawModes = raw;
    modesSaved = 1;
    for (const int sig : {SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, GiveModesBackAndDie);
    std::signal(SIGTSTP, StopWithModesBack);
    (void)tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  saved_->input.Open(term != nullptr ? term : "", wake_[0]);
}

LineTerminal::~LineTerminal() {
  Restore();
  for (const int fd : wake_) {
    if (fd >= 0) close(fd);
  }
}

void LineTerminal::Restore() {
  if (restored_) return;
  restored_ = true;
  if (saved_) (void)tcsetattr(STDIN_FILENO, TCSANOW, &saved_->modes);
  modesSaved = 0;
  if (tty_) std::signal(SIGTSTP, SIG_DFL);
}

void LineTerminal::Wake() {
  if (wake_[1] >= 0) {
    const char byte = 1;
    (void)!write(wake_[1], &byte, 1);
  }
}

void LineTerminal::WaitForInput(double deadline, KeySink& sink) {
  ControlKeys keys(sink, tty_, onResumed);
  if (tty_) {
    (void)saved_->input.Wait(deadline, keys);
    return;
  }
  WaitScripted(deadline, keys);
}

void LineTerminal::SleepUntil(double deadline) {
  for (;;) {
    const double left = deadline - clock_.Now();
    if (left <= 0) return;
    pollfd wake{wake_[0], POLLIN, 0};
    const int ms = static_cast<int>(std::ceil(left * 1000.0));
    if (poll(&wake, wake_[0] >= 0 ? 1 : 0, ms) > 0) {
      char bytes[64];
      while (read(wake_[0], bytes, sizeof bytes) > 0) {
      }
      return;
    }
  }
}

void LineTerminal::WaitScripted(double deadline, KeySink& sink) {
  // A timed wait (a pause, a flush's tick) hands over nothing: the keys wait for their prompt.
  if (!std::isinf(deadline)) {
    SleepUntil(deadline);
    return;
  }
  Queue queue(script_);
  while (script_.empty() && !ended_) {
    char bytes[4096];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      ended_ = true;
      if (decoder_.Pending()) decoder_.Timeout(queue);
      break;
    }
    decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), queue);
    // An escape sequence cut by the read goes on in the next; a lone ESC stands alone at the
    // script's end.
  }
  if (!script_.empty()) {
    const Event e = script_.front();
    script_.pop_front();
    if (e.hotkey) {
      sink.HotkeyPressed(e.key);
    } else {
      sink.Key(e.text);
    }
    return;
  }
  // The script ran out with the game waiting for a key: it leaves, saving, as F1 does; a game
  // that still waits after that is stopped.
  if (!leftAtEnd_) {
    leftAtEnd_ = true;
    sink.HotkeyPressed(Hotkey::F1);
    return;
  }
  throw AbortRun{128 + SIGHUP, "the keys ran out"};
}

}  // namespace dd
