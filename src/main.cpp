// dealerduel: the command line, the wiring of the real services, and the exit status.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
#include "platform/clock.hpp"
#include "platform/cp437.hpp"
#include "platform/random.hpp"
#include "platform/signals.hpp"
#include "platform/speaker.hpp"
#include "platform/terminal.hpp"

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
  std::optional<dd::CursesTerminal> terminal;
  try {
    terminal.emplace(clock);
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
