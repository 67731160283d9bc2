#pragma once
// The signals a full-screen program must answer, kept apart from any way of drawing: handlers
// that only set flags and poke a wake-up pipe, so that a wait sees them within milliseconds; a
// handler that gives the tty back with async-signal-safe calls for a crash and for every other
// signal that would end the process; a stop for Ctrl-Z.
#include <atomic>
#include <csignal>
#include <string_view>

namespace dd {

// Signals a write can bring are ignored from here to the end of the process, so that the
// write fails with its errno instead: SIGXFSZ (EFBIG) and SIGPIPE (EPIPE). Made once, at the
// start of main.
void IgnoreWriteSignals();

// Ctrl-C for a run with no table (the simulator): the handler only notes it, for the run to stop
// at its next round and report what it played; a second Ctrl-C ends the process at once, as
// without the handler. A SIGINT ignored when the process started (a script's background job)
// stays ignored. The handler found is put back at the end. Made before any thread.
class InterruptNote {
 public:
  InterruptNote();
  ~InterruptNote();
  InterruptNote(const InterruptNote&) = delete;
  InterruptNote& operator=(const InterruptNote&) = delete;

  // Set once Ctrl-C has come while one is installed.
  [[nodiscard]] static const std::atomic<bool>& Noted();

 private:
  struct sigaction old_ {};
  bool installed_ = false;
};

// The process's handlers: only one may be installed at a time.
class SignalHandlers {
 public:
  SignalHandlers() = default;
  ~SignalHandlers();
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;

  // True while handlers of this kind are installed in the process.
  [[nodiscard]] static bool Installed();

  // Notes standard input's tty modes (the crash handler and RestoreTtyModes put them back),
  // makes the wake-up pipe, forgets any earlier signal and installs the handlers. Throws
  // StartupError when the pipe cannot be made.
  void Install();
  // The handlers found at Install come back and the pipe is closed; later calls, and calls on
  // one that did not install, do nothing.
  void Remove();

  // The bytes the crash handler writes to standard output, after the tty modes, to put the
  // screen back. Bytes past its room of 256 are not kept at all: a screen half put back is
  // worse than one left alone.
  void SetCrashRestore(std::string_view bytes);
  // From here on a crash leaves the screen as it is: it has been given back already.
  void ClearCrashRestore();
  // Puts back the tty modes noted by Install once pending output has been sent; later calls do
  // nothing.
  void RestoreTtyModes();

  // Readable after any of the handled signals; its bytes are only a wake-up, to be read away.
  [[nodiscard]] int WakeFd() const;
  // Makes WakeFd readable, as a signal would, from any thread.
  void Poke() const;

  // Set once Ctrl-C, SIGTERM, SIGHUP or SIGQUIT has come, for a write loop to give way on
  // (see WriteAll); the same flag for every installation.
  [[nodiscard]] static const volatile std::sig_atomic_t* EndAskedFlag();
  // 0, or the first of SIGTERM, SIGHUP and SIGQUIT that came: each asks the run to end. A
  // standard output or error that takes no byte when one of these or Ctrl-C comes (a terminal
  // whose reader stopped) is put on /dev/null, so that the write blocked on it ends.
  [[nodiscard]] int StopSignal() const;
  // Each true once for signals that came since it was last asked, then false.
  [[nodiscard]] bool TakeInterrupt();  // Ctrl-C
  [[nodiscard]] bool TakeSuspend();    // Ctrl-Z
  // Resized, or continued after a stop that was not ours: what the terminal shows is unknown.
  [[nodiscard]] bool TakeScreenLost();

  // Stops the process as Ctrl-Z would have without our handler, and returns once the shell
  // continues it (at once in an orphaned process group). The caller has given the screen back
  // first and redraws it after.
  void StopProcess();

 private:
  bool installed_ = false;
};

}  // namespace dd
