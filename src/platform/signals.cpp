#include "platform/signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/startup_error.hpp"

namespace dd {
namespace {

// ---- What the signal handlers share with the game thread ----------------------------------
// Handlers only set these and poke the wake-up pipe; the wait acts on them.

volatile std::sig_atomic_t gInterrupt = 0;   // Ctrl-C: the player's way to leave
volatile std::sig_atomic_t gStopSignal = 0;  // SIGTERM, SIGHUP or SIGQUIT: end without saving
volatile std::sig_atomic_t gSuspend = 0;     // Ctrl-Z
volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gContinued = 0;  // resumed after a stop we did not make ourselves
// Set by Ctrl-C, SIGTERM, SIGHUP and SIGQUIT, never cleared: a write that blocks gives way.
volatile std::sig_atomic_t gEndAsked = 0;
int gWakeRead = -1;
int gWakeWrite = -1;
// /dev/null, put in place of a standard output or error that takes no more bytes (a terminal
// whose reader stopped) when a signal asks the run to end: see AbandonStuckOutput.
int gNullFd = -1;
volatile std::sig_atomic_t gOutputAbandoned = 0;

// For the crash handler, which may use async-signal-safe calls only: the tty modes found at
// start and the bytes that put the screen back, prepared as plain bytes in advance.
struct termios gSavedModes {};
volatile std::sig_atomic_t gHaveSavedModes = 0;
char gRestoreBytes[256];
volatile std::sig_atomic_t gRestoreLength = 0;

constexpr std::array<int, 7> EVENT_SIGNALS = {SIGINT,  SIGTERM,  SIGHUP, SIGQUIT,
                                              SIGTSTP, SIGWINCH, SIGCONT};
// Every other signal whose default action ends the process: the faults, and those nothing in
// the game sends or expects (a stray kill, a timer, a CPU limit, the real-time signals, added
// at install as their range is known only at run time). Each gives the screen and the tty modes
// back, then ends the process by its default action, so that the caller sees 128 + the signal.
constexpr std::array<int, 16> FATAL_SIGNALS = {
    SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL, SIGABRT, SIGUSR1,   SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS, SIGTRAP, SIGSTKFLT, SIGPWR,  SIGIO};
std::array<struct sigaction, EVENT_SIGNALS.size()> gOldEvent{};
// By signal number: the fatal ones, the real-time ones among them.
std::array<struct sigaction, NSIG> gOldOther{};
std::array<bool, NSIG> gOtherInstalled{};
bool gInstalled = false;

// A write to a terminal whose reader stopped blocks, and curses makes it again after the
// signal cuts it short: the game would never see the signal. So when a signal asks the run to
// end and standard output or error takes no byte within half a second (a terminal that is only
// slow drains by then), that output is given up: /dev/null takes its place (the bytes the
// terminal would not take go nowhere), the write in progress completes, and the run ends as
// the signal asks. Poll, fstat and dup2 are async-signal-safe.
constexpr int STUCK_AFTER_MS = 500;

// False only when the descriptor took no byte for STUCK_AFTER_MS; an interrupted poll says
// nothing, and nothing is given up on it.
bool TakesBytes(int fd) {
  struct pollfd out {};
  out.fd = fd;
  out.events = POLLOUT;
  return poll(&out, 1, STUCK_AFTER_MS) != 0;
}

void GiveUp(int fd) {
  if (dup2(gNullFd, fd) == fd) gOutputAbandoned = 1;
}

void AbandonStuckOutput() {
  if (gNullFd < 0) return;
  struct stat out {};
  const bool outKnown = fstat(STDOUT_FILENO, &out) == 0;
  const bool outStuck = !TakesBytes(STDOUT_FILENO);
  if (outStuck) GiveUp(STDOUT_FILENO);
  // Standard error on the same terminal is stuck with it, and is not waited for again.
  struct stat err {};
  const bool sameTerminal = outKnown && fstat(STDERR_FILENO, &err) == 0 && S_ISCHR(err.st_mode) &&
                            S_ISCHR(out.st_mode) && err.st_rdev == out.st_rdev;
  if (sameTerminal ? outStuck : !TakesBytes(STDERR_FILENO)) GiveUp(STDERR_FILENO);
}

extern "C" void OnEventSignal(int sig) {
  const int savedErrno = errno;
  switch (sig) {
    case SIGINT:
      gInterrupt = 1;
      gEndAsked = 1;
      AbandonStuckOutput();
      break;
    case SIGTSTP:
      gSuspend = 1;
      break;
    case SIGWINCH:
      gResized = 1;
      break;
    case SIGCONT:
      gContinued = 1;
      break;
    default:
      if (gStopSignal == 0) gStopSignal = sig;
      gEndAsked = 1;
      AbandonStuckOutput();
      break;
  }
  if (gWakeWrite >= 0) {
    const char byte = 0;
    if (write(gWakeWrite, &byte, 1) < 0) {
      // The pipe is full: a wake-up is already waiting.
    }
  }
  errno = savedErrno;
}

extern "C" void OnCrash(int sig) {
  if (gHaveSavedModes) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedModes);
  if (gRestoreLength > 0 && write(STDOUT_FILENO, gRestoreBytes, gRestoreLength) < 0) {
    // Nothing more can be done for the screen.
  }
  signal(sig, SIG_DFL);
  raise(sig);  // delivered with the default action when this handler returns
}

void InstallHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a signal must cut a blocking call short
  action.sa_handler = OnEventSignal;
  for (std::size_t i = 0; i < EVENT_SIGNALS.size(); ++i) {
    sigaction(EVENT_SIGNALS[i], &action, &gOldEvent[i]);
  }
  const auto installOther = [&action](int sig) {
    const auto at = static_cast<std::size_t>(sig);
    gOtherInstalled[at] = sigaction(sig, &action, &gOldOther[at]) == 0;
  };
  action.sa_handler = OnCrash;
  for (const int sig : FATAL_SIGNALS) installOther(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) installOther(sig);
  gInstalled = true;
}

void RemoveHandlers() {
  if (!gInstalled) return;
  for (std::size_t i = 0; i < EVENT_SIGNALS.size(); ++i) {
    sigaction(EVENT_SIGNALS[i], &gOldEvent[i], nullptr);
  }
  for (std::size_t at = 0; at < gOldOther.size(); ++at) {
    if (!gOtherInstalled[at]) continue;
    sigaction(static_cast<int>(at), &gOldOther[at], nullptr);
    gOtherInstalled[at] = false;
  }
  gInstalled = false;
}

void CloseWakePipe() {
  if (gWakeRead >= 0) close(gWakeRead);
  if (gWakeWrite >= 0) close(gWakeWrite);
  if (gNullFd >= 0) close(gNullFd);
  gWakeRead = gWakeWrite = gNullFd = -1;
}

}  // namespace

void IgnoreWriteSignals() {
  // A write past the file size limit (ulimit -f) then fails with EFBIG and is reported as any
  // write error, instead of ending the process with a file cut short; for the whole run, as
  // the last thing said on stderr after the terminal is given back may meet the limit too.
  std::signal(SIGXFSZ, SIG_IGN);
  // A pipe or FIFO whose reader went away (the hand log's) is EPIPE, not the end of the game.
  std::signal(SIGPIPE, SIG_IGN);
}

namespace {

// A lock-free atomic is one a signal handler may set.
std::atomic<bool> gInterruptNoted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void NoteInterrupt(int /*signal*/) {
  gInterruptNoted.store(true, std::memory_order_relaxed);
}

}  // namespace

InterruptNote::InterruptNote() {
  struct sigaction found {};
  if (sigaction(SIGINT, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND: the next Ctrl-C finds the default action again. SA_RESTART: the run's own
  // calls (its threads' joins, the log's writes) go on; it looks at the flag between rounds.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  installed_ = sigaction(SIGINT, &action, &old_) == 0;
}

InterruptNote::~InterruptNote() {
  if (installed_) sigaction(SIGINT, &old_, nullptr);
}

const std::atomic<bool>& InterruptNote::Noted() {
  return gInterruptNoted;
}

SignalHandlers::~SignalHandlers() {
  Remove();
}

bool SignalHandlers::Installed() {
  return gInstalled;
}

void SignalHandlers::Install() {
  if (tcgetattr(STDIN_FILENO, &gSavedModes) == 0) gHaveSavedModes = 1;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw StartupError(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  gWakeRead = fds[0];
  gWakeWrite = fds[1];
  gNullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  gOutputAbandoned = 0;
  gInterrupt = 0;
  gStopSignal = 0;
  gSuspend = 0;
  gResized = 0;
  gContinued = 0;
  gEndAsked = 0;
  InstallHandlers();
  installed_ = true;
}

void SignalHandlers::Remove() {
  if (!installed_) return;
  installed_ = false;
  RemoveHandlers();
  CloseWakePipe();
}

void SignalHandlers::SetCrashRestore(std::string_view bytes) {
  if (bytes.size() <= sizeof gRestoreBytes) {
    std::memcpy(gRestoreBytes, bytes.data(), bytes.size());
    gRestoreLength = static_cast<std::sig_atomic_t>(bytes.size());
  }
}

void SignalHandlers::ClearCrashRestore() {
  gRestoreLength = 0;
}

void SignalHandlers::RestoreTtyModes() {
  // Pending output is waited for only while the terminal takes it: one whose reader stopped
  // would hold the wait for ever.
  if (gHaveSavedModes)
    tcsetattr(STDIN_FILENO, gOutputAbandoned ? TCSANOW : TCSADRAIN, &gSavedModes);
  gHaveSavedModes = 0;
}

void SignalHandlers::Poke() const {
  if (!installed_ || gWakeWrite < 0) return;
  const char byte = 0;
  if (write(gWakeWrite, &byte, 1) < 0) {
    // The pipe is full: a wake-up is already waiting.
  }
}

int SignalHandlers::WakeFd() const {
  return gWakeRead;
}

const volatile std::sig_atomic_t* SignalHandlers::EndAskedFlag() {
  return &gEndAsked;
}

int SignalHandlers::StopSignal() const {
  return gStopSignal;
}

bool SignalHandlers::TakeInterrupt() {
  if (gInterrupt == 0) return false;
  gInterrupt = 0;
  return true;
}

bool SignalHandlers::TakeSuspend() {
  if (gSuspend == 0) return false;
  gSuspend = 0;
  return true;
}

bool SignalHandlers::TakeScreenLost() {
  if (gResized == 0 && gContinued == 0) return false;
  gResized = 0;
  gContinued = 0;
  return true;
}

void SignalHandlers::StopProcess() {
  struct sigaction standard {};
  struct sigaction ours {};
  sigemptyset(&standard.sa_mask);
  standard.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &standard, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  // Stops here until the shell continues us (or returns at once in an orphaned group).
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  gContinued = 0;
}

}  // namespace dd
