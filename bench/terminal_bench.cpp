// The real CursesTerminal on a pseudo-terminal this process opens itself: its slave becomes
// standard input and output, a thread reads the master, and results go to the standard output
// the process started with.
//
//   bench_terminal bytes    bytes sent per present, against a renderer that resends all cells
//   bench_terminal waits    lateness of Pause and Tick through Keyboard::WaitUntil
//   bench_terminal hotkeys  F10 (and a last F1) from the master to the game serving it
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/errors.hpp"
#include "game/wager.hpp"
#include "headless.hpp"
#include "input/keyboard.hpp"
#include "platform/clock.hpp"
#include "platform/cp437.hpp"
#include "platform/terminal.hpp"
#include "screen/console.hpp"
#include "screen/layout.hpp"
#include "support.hpp"

namespace dd::bench {
namespace {

// xterm's bytes for the two hotkeys.
constexpr std::string_view F1_BYTES = "\x1bOP";
constexpr std::string_view F10_BYTES = "\x1b[21~";

// The deliberately naive renderer: every cell, every time, each with its own cursor move and
// its own colours.
std::string NaivePresent(const Console& console) {
  static constexpr std::array<int, 8> ANSI = {0, 4, 2, 6, 1, 5, 3, 7};  // PC order to ANSI
  std::string out;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      const Cell& cell = console.At(row, col);
      const int fg = cell.attr & 15;
      const int bg = (cell.attr >> 4) & 7;
      out += "\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H';
      out += "\x1b[0;" + std::to_string(fg < 8 ? 30 + ANSI[fg] : 90 + ANSI[fg - 8]) + ';' +
             std::to_string(40 + ANSI[bg]) + ((cell.attr & 0x80) != 0 ? ";5m" : "m");
      AppendUtf8(out, Cp437ToUnicode(cell.ch));
    }
  }
  return out;
}

int Bytes() {
  const Console first = FirstFrame();
  // One cell as the wager editor changes it: a digit typed into the empty amount field.
  Console oneCell = first;
  oneCell.SetColor(GREEN, BLACK);
  oneCell.MoveCursor(WAGER_ROW, WAGER_COL);
  oneCell.Write("1");
  const std::vector<Console> round = ScreensOfOneRound();

  OnPty pty;
  {
    SteadyClock clock;
    CursesTerminal terminal(clock);
    terminal.Present(first);
    pty.Mark();  // 1: set-up and the first frame
    terminal.Present(oneCell);
    pty.Mark();  // 2: one changed cell
    terminal.Present(oneCell);
    pty.Mark();  // 3: nothing changed
    terminal.Present(round[0]);
    pty.Mark();  // 4: on to the screen the start-up leaves
    for (std::size_t i = 1; i < round.size(); ++i) terminal.Present(round[i]);
    pty.Mark();  // 5: one round's presents
    terminal.Restore();
    pty.Mark();  // 6: the terminal given back
  }
  WriteAll(STDOUT_FILENO, NaivePresent(first));
  pty.Mark();  // 7
  WriteAll(STDOUT_FILENO, NaivePresent(oneCell));
  pty.Mark();  // 8
  WriteAll(STDOUT_FILENO, NaivePresent(oneCell));
  pty.Mark();  // 9
  WriteAll(STDOUT_FILENO, NaivePresent(round[0]));
  pty.Mark();  // 10
  for (std::size_t i = 1; i < round.size(); ++i) WriteAll(STDOUT_FILENO, NaivePresent(round[i]));
  pty.Mark();  // 11

  const std::vector<std::size_t> s = pty.Segments();
  // For a look at the bytes themselves: BENCH_DUMP=file keeps the whole stream.
  if (const char* dump = std::getenv("BENCH_DUMP")) {
    if (std::FILE* f = std::fopen(dump, "wb")) {
      const std::string bytes = pty.reader->Bytes();
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  std::FILE* out = pty.report;
  Report(out, "bytes.first_frame", static_cast<double>(s[0]));
  Report(out, "bytes.one_cell", static_cast<double>(s[1]));
  Report(out, "bytes.unchanged", static_cast<double>(s[2]));
  Report(out, "bytes.round_presents", static_cast<double>(round.size() - 1));
  Report(out, "bytes.round", static_cast<double>(s[4]));
  Report(out, "naive.first_frame", static_cast<double>(s[6]));
  Report(out, "naive.one_cell", static_cast<double>(s[7]));
  Report(out, "naive.unchanged", static_cast<double>(s[8]));
  Report(out, "naive.round", static_cast<double>(s[10]));
  return 0;
}

// For comparison with the real wait: ppoll on the same tty, but only until about 10 ms before
// the deadline, then once more for the rest. The kernel lets a poll timeout run late by 0.1%
// of its length (2 ms on a 2 s pause); the short second wait has only the 50 us floor.
void TwoStageWait(SteadyClock& clock, double deadline) {
  constexpr double LAST_STRETCH = 0.010;
  for (;;) {
    const double left = deadline - clock.Now();
    if (left <= 0) return;
    const double span = left > LAST_STRETCH ? left - LAST_STRETCH : left;
    struct timespec limit {};
    limit.tv_sec = static_cast<time_t>(span);
    limit.tv_nsec = static_cast<long>((span - static_cast<double>(limit.tv_sec)) * 1e9);
    pollfd tty{STDIN_FILENO, POLLIN, 0};
    ppoll(&tty, 1, &limit, nullptr);
  }
}

int Waits() {
  constexpr int PAUSES = 5;
  constexpr int TICKS = 50;
  OnPty pty;
  std::vector<double> pauses;
  std::vector<double> ticks;
  {
    SteadyClock clock;
    CursesTerminal terminal(clock);
    const Console console = FirstFrame();
    std::uint16_t soundOn = 1;
    Keyboard keyboard(terminal, clock, console, soundOn);
    for (int i = 0; i < PAUSES; ++i) {
      const double deadline = clock.Now() + Keyboard::PAUSE;
      keyboard.WaitUntil(deadline);
      pauses.push_back(clock.Now() - deadline);
    }
    for (int i = 0; i < TICKS; ++i) {
      const double deadline = clock.Now() + Keyboard::TICK;
      keyboard.WaitUntil(deadline);
      ticks.push_back(clock.Now() - deadline);
    }
    terminal.Restore();
  }
  std::vector<double> twoStage;
  SteadyClock clock;
  for (int i = 0; i < PAUSES; ++i) {
    const double deadline = clock.Now() + Keyboard::PAUSE;
    TwoStageWait(clock, deadline);
    twoStage.push_back(clock.Now() - deadline);
  }
  Report(pty.report, "waits.pauses", PAUSES);
  Report(pty.report, "waits.two_stage_pause_late_ms", SpreadOf(twoStage), 1e3);
  Report(pty.report, "waits.pause_late_ms", SpreadOf(pauses), 1e3);
  Report(pty.report, "waits.ticks", TICKS);
  Report(pty.report, "waits.tick_late_ms", SpreadOf(ticks), 1e3);
  return 0;
}

// The keyboard's clock, read by the game thread after every wait: it notes the moment it
// first sees the sound flag changed, which is the moment the game has served F10.
class WatchingClock final : public Clock {
 public:
  WatchingClock(Clock& real, const std::uint16_t& soundOn, std::size_t presses)
      : real_(real), soundOn_(soundOn), seen_(soundOn) {
    flips.reserve(presses);
  }
  double Now() override {
    const double now = real_.Now();
    if (soundOn_ != seen_) {
      seen_ = soundOn_;
      flips.push_back(now);
      flipCount.store(flips.size(), std::memory_order_release);
    }
    return now;
  }
  std::vector<double> flips;
  std::atomic<std::size_t> flipCount{0};

 private:
  Clock& real_;
  const std::uint16_t& soundOn_;
  std::uint16_t seen_;
};

// Presses typed by a second thread at uneven gaps, each once the one before it has been seen
// (seen() counts them). Returns the moments each was written to the master.
std::vector<double> TypeF10(int master, std::size_t presses,
                            const std::function<std::size_t()>& seen) {
  std::vector<double> sent;
  std::mt19937 gen(12345);
  std::uniform_real_distribution<double> gap(0.02, 0.08);
  for (std::size_t i = 0; i < presses; ++i) {
    SleepFor(gap(gen));
    sent.push_back(Now());
    WriteAll(master, F10_BYTES);
    const double giveUp = Now() + 1.0;
    while (seen() <= i) {
      if (Now() > giveUp) return sent;
      SleepFor(0.0002);
    }
  }
  return sent;
}

// The floor under the game's figure: the same presses woken from a bare ppoll on the same tty
// in raw mode, with no game around it. What the pty and the scheduler take alone.
std::vector<double> BarePollLatency(OnPty& pty, std::size_t presses) {
  struct termios saved {};
  tcgetattr(STDIN_FILENO, &saved);
  struct termios raw = saved;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  std::vector<double> woke;
  woke.reserve(presses);
  std::atomic<std::size_t> count{0};
  std::vector<double> sent;
  std::thread typist([&] {
    sent = TypeF10(pty.pty.master, presses, [&] { return count.load(std::memory_order_acquire); });
  });
  char bytes[64];
  while (woke.size() < presses) {
    pollfd tty{STDIN_FILENO, POLLIN, 0};
    struct timespec limit {
      2, 0
    };
    if (ppoll(&tty, 1, &limit, nullptr) <= 0) break;
    const double at = Now();
    if (read(STDIN_FILENO, bytes, sizeof bytes) <= 0) break;
    woke.push_back(at);
    count.store(woke.size(), std::memory_order_release);
  }
  typist.join();
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::vector<double> latency;
  for (std::size_t i = 0; i < woke.size() && i < sent.size(); ++i) {
    latency.push_back(woke[i] - sent[i]);
  }
  return latency;
}

int Hotkeys() {
  constexpr std::size_t PRESSES = 100;
  OnPty pty;
  const std::vector<double> bare = BarePollLatency(pty, PRESSES);
  if (bare.size() < PRESSES) throw std::runtime_error("the bare poll missed presses");
  Report(pty.report, "hotkeys.bare_poll_ms", SpreadOf(bare), 1e3);
  std::vector<double> sent;
  double f1Sent = 0;
  double f1Served = 0;
  bool allServed = true;
  {
    SteadyClock clock;
    CursesTerminal terminal(clock);
    const Console console = FirstFrame();
    std::uint16_t soundOn = 1;
    WatchingClock watching(clock, soundOn, PRESSES);
    Keyboard keyboard(terminal, watching, console, soundOn);
    keyboard.ArmHotkeys();

    // Presses inside the pauses, then F1 to end them.
    std::thread typist([&] {
      sent = TypeF10(pty.pty.master, PRESSES,
                     [&] { return watching.flipCount.load(std::memory_order_acquire); });
      allServed = sent.size() == PRESSES && watching.flipCount.load() >= PRESSES;
      SleepFor(0.05);
      f1Sent = Now();
      WriteAll(pty.pty.master, F1_BYTES);
    });
    try {
      for (;;) keyboard.WaitUntil(watching.Now() + Keyboard::PAUSE);
    } catch (const ExitRequest&) {
      f1Served = clock.Now();
    }
    typist.join();
    terminal.Restore();
    if (!allServed || watching.flips.size() < PRESSES) {
      std::fprintf(stderr, "bench_terminal hotkeys: F10 was not served within a second\n");
      return 1;
    }
    std::vector<double> latency;
    for (std::size_t i = 0; i < PRESSES; ++i) latency.push_back(watching.flips[i] - sent[i]);
    Report(pty.report, "hotkeys.presses", static_cast<double>(PRESSES));
    Report(pty.report, "hotkeys.f10_ms", SpreadOf(latency), 1e3);
  }
  Report(pty.report, "hotkeys.f1_ms", (f1Served - f1Sent) * 1e3);
  return 0;
}

}  // namespace
}  // namespace dd::bench

int main(int argc, char** argv) {
  const std::string mode = argc == 2 ? argv[1] : "";
  try {
    if (mode == "bytes") return dd::bench::Bytes();
    if (mode == "waits") return dd::bench::Waits();
    if (mode == "hotkeys") return dd::bench::Hotkeys();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_terminal %s: %s\n", mode.c_str(), e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: %s bytes|waits|hotkeys\n", argv[0]);
  return 2;
}
