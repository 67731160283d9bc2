// dealerduel: the command line, the wiring of the real services, and the exit status.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/errors.hpp"
#include "base/posix_file.hpp"
#include "base/random.hpp"
#include "cli/command.hpp"
#include "cli/options.hpp"
#include "coach/coach.hpp"
#include "coach/pane_terminal.hpp"
#include "game/game.hpp"
#include "game/startup.hpp"
#include "log/choice_fields.hpp"
#include "log/handlog.hpp"
#include "plain/fd_lines.hpp"
#include "plain/presenter.hpp"
#include "plain/spoken.hpp"
#include "plain/terminal.hpp"
#include "platform/clock.hpp"
#include "platform/cp437.hpp"
#include "platform/curses_display.hpp"
#include "platform/line_terminal.hpp"
#include "platform/random.hpp"
#include "platform/signals.hpp"
#include "platform/speaker.hpp"
#include "platform/terminal.hpp"
#include "speech/speech.hpp"
#include "store/balance.hpp"

namespace {

// Whether stderr was closed when we were started, and so holds /dev/null (see below).
bool stderrWasClosed = false;

// A message for the player on stderr. Where stderr cannot carry it (closed at the start, or a
// write that fails: a full disk, a reader gone), it goes to the terminal the game played on, once
// that is given back, so that a run never ends in silence.
void Report(const std::string& message) {
  const std::string line = "dealerduel: " + message + "\n";
  const bool said =
      !stderrWasClosed && std::fputs(line.c_str(), stderr) >= 0 && std::fflush(stderr) == 0;
  if (!said && isatty(STDOUT_FILENO) == 1) {
    std::fflush(stdout);
    (void)dd::WriteAll(STDOUT_FILENO, line);
  }
}

// A caller may start us with 0, 1 or 2 closed (e.g. "2>&-"); the next descriptor made would
// then take that number and be read or written as if it were the terminal or stderr (the
// signals' wake-up pipe receiving the "cannot save" message). Each closed one is opened on
// /dev/null first, before anything else makes a descriptor; open takes the lowest free number,
// which is the closed one.
void OpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDERR_FILENO) stderrWasClosed = true;
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

// The balance file the game keeps: --balance, else DEALERDUEL_BALANCE, else VELMOR.DAT in the
// current folder; whether the player chose it; or, for an empty variable, none.
struct BalanceChoice {
  std::string path;
  bool chosen = false;
};

std::optional<BalanceChoice> ChooseBalance(const dd::Options& options) {
  if (!options.balancePath.empty()) return BalanceChoice{options.balancePath, true};
  const char* named = std::getenv("DEALERDUEL_BALANCE");
  if (named == nullptr) return BalanceChoice{std::string(dd::BALANCE_FILE), false};
  if (*named == '\0') return std::nullopt;
  return BalanceChoice{named, true};
}

// Why the balance cannot be kept where it was asked for, with what the player can do about it;
// empty where it can. Said before the terminal is taken, so that nothing is drawn for a run
// that could keep nothing.
std::string BalanceFolderRefusal(const BalanceChoice& balance) {
  try {
    dd::CheckBalanceFolder(balance.path);
  } catch (const dd::FatalError& e) {
    std::string advice;
    if (e.code() == std::errc::no_such_file_or_directory) {
      advice = "make the folder first (the game makes none), or give --balance FILE";
    } else if (balance.chosen) {
      advice = "give --balance a file in a folder you may write";
    } else {
      advice = "run it from a folder you may write, or give --balance FILE";
    }
    return std::string(e.what()) + "; " + advice;
  }
  return {};
}

// The coach's notice where the terminal has no room for its pane now; empty where it has.
std::string NoRoomForPane() {
  int rows = 0;
  int cols = 0;
  return dd::TtySize(rows, cols) ? dd::coach::NoRoomNotice(rows, cols) : std::string();
}

// The line-by-line game's lines, on stdout as they come, and said aloud with --speak: a key cuts
// the line being said short, as a screen reader does.
// The lines said aloud as well, a key cutting the line being said short; the wager typed is
// said key by key, as a screen reader echoes keys.
class SpokenLines final : public dd::plain::PlainOutput {
 public:
  explicit SpokenLines(dd::speech::SpeechOutput& speech) : speech_(speech) {}
  void Line(std::string_view text) override { speech_.Say(dd::plain::SpokenText(text)); }
  void Typed(std::string_view typed, bool erased) override {
    if (erased) {
      speech_.Say("Erased: " + (typed.empty() ? std::string("nothing typed") : std::string(typed)));
    } else if (!typed.empty()) {
      speech_.Say(typed.back() == '-' ? std::string("minus") : std::string(1, typed.back()));
    }
  }
  void KeyPressed() override { speech_.Interrupt(); }

 private:
  dd::speech::SpeechOutput& speech_;
};

// --plain: the same game, its events as lines on stdout, its keys from stdin.
int RunPlain(const dd::Options& options, const BalanceChoice& balance,
             std::optional<dd::HandLog>& handLog, dd::Clock& clock, dd::Random& random) {
  dd::LineTerminal keys(clock);
  // The bell is a BEL byte where stdout is a terminal, which rings it; a transcript in a file
  // or a pipe stays text alone.
  const bool ring = isatty(STDOUT_FILENO) == 1;
  dd::AudioSpeaker speaker(
      clock,
      [ring] {
        if (ring) (void)dd::WriteAll(STDOUT_FILENO, "\a");
      },
      dd::SoundChoiceFromEnvironment(STDOUT_FILENO));
  dd::coach::EngineValues engine;
  std::optional<dd::coach::Coach> coach;
  if (options.coach || handLog) coach.emplace(engine, [] {});
  dd::speech::MadeSpeech speech;
  if (options.speak) speech = dd::speech::MakeSpeech();
  std::optional<SpokenLines> spoken;
  if (speech.output) spoken.emplace(*speech.output);
  dd::plain::FdLines lines(STDOUT_FILENO, ring && isatty(STDIN_FILENO) == 1,
                           spoken ? &*spoken : nullptr);
  // Where no speech server answered, one line says so and the game goes on in text.
  if (!speech.notice.empty()) lines.Line(speech.notice);
  dd::plain::Presenter presenter(lines, options.coach ? &*coach : nullptr);
  // Back from Ctrl-Z, where the game stands is said again.
  keys.onResumed = [&presenter] { presenter.Situation(); };
  dd::plain::PlainTerminal shown(keys, presenter);
  dd::Game game(dd::Services{shown, clock, speaker, random});
  game.balancePath = balance.path;
  if (coach) game.observers.push_back(&*coach);
  if (handLog) {
    handLog->moreFields = [&coach] { return dd::PriceLastRound(*coach); };
    game.observers.push_back(&*handLog);
  }
  game.observers.push_back(&presenter);
  const auto reportLog = [&handLog] {
    if (handLog) handLog->Flush(true);
    if (handLog && !handLog->StoppedNotice().empty()) Report(handLog->StoppedNotice());
  };
  presenter.Start(game);
  try {
    const int status = dd::RunGame(game);
    keys.Restore();
    if (!game.saveNotice.empty()) Report(game.saveNotice);
    if (options.coach) Report(dd::Cp437Text(dd::coach::RunSummary(coach->Model()), true));
    reportLog();
    return status;
  } catch (const dd::AbortRun& abort) {
    keys.Restore();
    if (!abort.reason.empty()) Report(abort.reason);
    reportLog();
    return abort.exitStatus;
  } catch (const std::exception& e) {
    keys.Restore();
    Report(e.what());
    reportLog();
    return dd::EXIT_ERROR;
  } catch (const dd::ExitRequest&) {
    keys.Restore();
    reportLog();
    return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  dd::IgnoreWriteSignals();
  const dd::ParsedOptions parsed = dd::ParseOptions(argc, argv);
  {
    // Ctrl-C stops the simulator at its next round, with a report of the rounds played.
    std::optional<dd::InterruptNote> interrupt;
    if (parsed.options && parsed.options->mode == dd::Mode::Simulate) interrupt.emplace();
    if (const auto status =
            dd::RunWithoutTerminal(parsed, dd::SeedFromClock(), stdout, stderr,
                                   interrupt ? &dd::InterruptNote::Noted() : nullptr)) {
      return *status;
    }
  }
  const dd::Options& options = *parsed.options;
  const std::optional<BalanceChoice> balance = ChooseBalance(options);
  if (!balance) {
    Report("DEALERDUEL_BALANCE is empty: give it the balance file's path, or unset it");
    return dd::EXIT_USAGE;
  }
  // Before the hand log is made, which a run that cannot start would leave behind.
  if (const std::string refusal = BalanceFolderRefusal(*balance); !refusal.empty()) {
    Report(refusal);
    return dd::EXIT_ERROR;
  }
  // The log is opened before the terminal is taken, so that its failure is said plainly.
  std::optional<dd::HandLog> handLog;
  if (!options.logPath.empty()) {
    try {
      handLog.emplace(options.logPath, dd::LocalTimeNow);
    } catch (const std::runtime_error& e) {  // FatalError, or a planted link refused
      Report(e.what());
      return dd::EXIT_USAGE;
    }
  }

  dd::SteadyClock clock;
  dd::SeededRandom random(options.seed ? *options.seed : dd::SeedFromClock());
  if (options.plain) return RunPlain(options, *balance, handLog, clock, random);
  // Said before the table is drawn, on the screen the game goes back to at its end.
  if (options.coach) {
    if (const std::string notice = NoRoomForPane(); !notice.empty()) Report(notice);
  }
  std::optional<dd::CursesTerminal> terminal;
  try {
    terminal.emplace(clock, options.mono || dd::NoColorAsked(std::getenv("NO_COLOR")));
  } catch (const dd::StartupError& e) {
    Report(e.what());
    return dd::EXIT_USAGE;
  }
  dd::AudioSpeaker speaker(
      clock, [&terminal] { terminal->Bell(); }, dd::SoundChoiceFromEnvironment(STDOUT_FILENO));
  // The coach sees the game through its observer and shows the pane through its terminal; its
  // worker wakes the terminal's wait when figures are ready. The hand log writes its figures.
  // Made before the coach, so that it outlives it: the coach stops it and joins its worker.
  dd::coach::EngineValues engine;
  std::optional<dd::coach::Coach> coach;
  std::optional<dd::coach::PaneTerminal> paneTerminal;
  if (options.coach || handLog) {
    coach.emplace(engine, [&terminal] { terminal->Wake(); });
    // Without --coach it shows no pane (the terminal has no room for one), but still tells the
    // log when figures are ready.
    if (options.coach) terminal->WantPane();
    paneTerminal.emplace(*terminal, *coach);
  }
  dd::Terminal& shown = paneTerminal ? static_cast<dd::Terminal&>(*paneTerminal) : *terminal;
  dd::Game game(dd::Services{shown, clock, speaker, random});
  game.balancePath = balance->path;
  // The coach first: the hand log asks it for the figures of the round that just ended.
  if (coach) game.observers.push_back(&*coach);
  if (handLog) {
    handLog->StopWritesOn(terminal->EndAskedFlag());
    handLog->moreFields = [&coach] { return dd::PriceLastRound(*coach); };
    paneTerminal->onNews = [&handLog] { handLog->Flush(); };
    game.observers.push_back(&*handLog);
  }

  // A hand log that stopped during the run is said once, last: after the farewell or the
  // reason the run ended.
  const auto reportLog = [&handLog] {
    // Lines still held for their figures go now, "?" where a figure is not ready.
    if (handLog) handLog->Flush(true);
    if (handLog && !handLog->StoppedNotice().empty()) Report(handLog->StoppedNotice());
  };
  // Every way out gives the terminal back before anything is said on stderr.
  try {
    const int status = dd::RunGame(game);
    terminal->Restore();
    // The game ended on its farewell screen: its text goes to the normal screen, in the
    // terminal's own colours, so that it stays there at the shell prompt.
    const std::string text = dd::ScreenText(game.console, terminal->Utf8());
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    if (!game.saveNotice.empty()) Report(game.saveNotice);
    if (options.coach) {
      if (!paneTerminal->EverShown()) {
        const std::string notice = NoRoomForPane();
        Report(notice.empty() ? "the coach's pane was not shown: the terminal had no room for it."
                              : notice);
      }
      Report(dd::Cp437Text(dd::coach::RunSummary(coach->Model()), terminal->Utf8()));
    }
    reportLog();
    return status;
  } catch (const dd::AbortRun& abort) {
    terminal->Restore();
    if (!abort.reason.empty()) Report(abort.reason);
    reportLog();
    return abort.exitStatus;
  } catch (const dd::FatalError& e) {
    terminal->Restore();
    Report(e.what());
    reportLog();
    return dd::EXIT_ERROR;
  } catch (const std::exception& e) {
    terminal->Restore();
    Report(e.what());
    reportLog();
    return dd::EXIT_ERROR;
  } catch (const dd::ExitRequest&) {
    // The game serves this itself; one that slipped out still ends the run in order.
    terminal->Restore();
    reportLog();
    return 0;
  }
}
