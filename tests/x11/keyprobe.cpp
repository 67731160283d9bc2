// The key probe: the game's own terminal (the same curses set-up, tty modes, signal handlers,
// reading and decoding of keys) in a real terminal emulator, writing one line to a log per wait
// that took keys: the raw bytes the tty gave and what the game made of them.
//
//   keyprobe LOG
//
// The raw bytes are seen by wrapping read(2) at link time (-Wl,--wrap=read): the terminal's
// own read of standard input goes through __wrap_read, which notes the bytes and passes them
// on unchanged. Nothing of the terminal's reading is copied here.
//
// Each log line is one JSON object: {"bytes": "<hex>", "events": ["F1", "F10", "key:<hex>",
// "interrupt"]}; the first line is {"ready": true, "term": "..."} once the terminal is set up,
// and the last {"bye": true}. The probe ends on the key q (or SIGTERM, SIGHUP).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.hpp"
#include "platform/clock.hpp"
#include "platform/terminal.hpp"
#include "screen/console.hpp"

extern "C" ssize_t __real_read(int fd, void* buffer, size_t count);

namespace {

// What standard input gave since the last log line.
std::string g_raw;

std::string Hex(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += DIGITS[b >> 4];
    out += DIGITS[b & 15];
  }
  return out;
}

std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      out += '?';
    } else {
      out += c;
    }
  }
  return out + "\"";
}

class LoggingSink final : public dd::KeySink {
 public:
  void Key(std::string_view text) override {
    events.push_back("\"key:" + Hex(text) + "\"");
    if (text == "q") quit = true;
  }
  void HotkeyPressed(dd::Hotkey key) override {
    events.emplace_back(key == dd::Hotkey::F1 ? "\"F1\"" : "\"F10\"");
  }

  std::vector<std::string> events;
  bool quit = false;
};

class Log {
 public:
  explicit Log(const char* path) : file_(std::fopen(path, "w")) {}
  ~Log() {
    if (file_ != nullptr) std::fclose(file_);
  }
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  [[nodiscard]] bool Open() const { return file_ != nullptr; }
  void Line(const std::string& json) {
    std::fputs(json.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
  }

 private:
  std::FILE* file_;
};

}  // namespace

extern "C" ssize_t __wrap_read(int fd, void* buffer, size_t count) {
  const ssize_t n = __real_read(fd, buffer, count);
  if (fd == STDIN_FILENO && n > 0) {
    const int saved = errno;
    g_raw.append(static_cast<const char*>(buffer), static_cast<std::size_t>(n));
    errno = saved;
  }
  return n;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s LOG\n", argv[0]);
    return 2;
  }
  Log log(argv[1]);
  if (!log.Open()) {
    std::perror(argv[1]);
    return 2;
  }
  dd::SteadyClock clock;
  int status = 0;
  try {
    dd::CursesTerminal terminal(clock);
    dd::Console console;
    console.SetColor(15, 1);
    console.ClearScreen();
    console.MoveCursor(12, 30);
    console.Write("dealerduel key probe");
    terminal.Present(console);
    const char* term = std::getenv("TERM");
    log.Line(std::string("{\"ready\": true, \"term\": ") + JsonText(term) + "}");
    for (;;) {
      LoggingSink sink;
      g_raw.clear();
      terminal.WaitForInput(INFINITY, sink);
      if (sink.events.empty() && g_raw.empty()) continue;
      // A hotkey with no byte read came from a signal (Ctrl-C is delivered as F1).
      if (g_raw.empty()) sink.events.emplace_back("\"interrupt\"");
      std::string events;
      for (const std::string& event : sink.events) {
        events += (events.empty() ? "" : ", ") + event;
      }
      log.Line("{\"bytes\": \"" + Hex(g_raw) + "\", \"events\": [" + events + "]}");
      if (sink.quit) break;
    }
    terminal.Restore();
  } catch (const dd::AbortRun& abort) {
    status = abort.exitStatus;
  } catch (const dd::StartupError& e) {
    std::fprintf(stderr, "keyprobe: %s\n", e.what());
    return 2;
  }
  log.Line("{\"bye\": true}");
  return status;
}
