#pragma once
// The real terminal: the curses display, the tty's keys and the signals, composed.
#include <csignal>
#include <memory>
#include <string>

#include "base/ports.hpp"
#include "platform/startup_error.hpp"

namespace dd {

class Console;

// NO_COLOR as no-color.org has it, and as the --stats chart reads it: set and not empty.
[[nodiscard]] bool NoColorAsked(const char* noColor);

// Only one may exist at a time: it owns the process's signal handlers and the tty modes.
class CursesTerminal final : public Terminal {
 public:
  // deadline values given to WaitForInput are read on this clock. mono: the table in the
  // terminal's own colours (see MonoLook).
  explicit CursesTerminal(Clock& clock, bool mono = false);
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void Present(const Console& console) override;
  // Throws AbortRun for SIGTERM, SIGHUP, SIGQUIT or a terminal that went away; delivers
  // Ctrl-C as an F1 press.
  void WaitForInput(double deadline, KeySink& sink) override;
  // While the notice stands in for the table.
  [[nodiscard]] bool TableHidden() const override;

  // The coach's pane: from here on the table makes room for it where the terminal has room.
  void WantPane();
  [[nodiscard]] PaneRoom RoomForPane() const override;
  void PresentPane(const Surface& pane) override;
  // From any thread: the wait in progress, or the next, returns.
  void Wake() override;

  // Rings the terminal's bell now.
  void Bell();
  // Gives the terminal back as it was found; later calls do nothing.
  void Restore();

  // Set once a signal has asked the run to end: a write loop elsewhere gives way on it.
  [[nodiscard]] const volatile std::sig_atomic_t* EndAskedFlag() const;

  // True when the locale shows the code page 437 glyphs (UTF-8).
  [[nodiscard]] bool Utf8() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dd
