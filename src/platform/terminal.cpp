#include "platform/terminal.hpp"

#include <langinfo.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/errors.hpp"
#include "platform/curses_display.hpp"
#include "platform/signals.hpp"
#include "platform/tty_input.hpp"

namespace dd {

bool NoColorAsked(const char* noColor) {
  return noColor != nullptr && *noColor != '\0';
}

struct CursesTerminal::Impl {
  Impl(Clock& clock, bool monoAsked) : mono(monoAsked), input(clock) {}

  bool mono = false;
  bool active = false;
  bool utf8 = false;
  // Wake() comes from other threads: it pokes the pipe only while it is open.
  std::mutex wakeMutex;
  std::atomic<bool> woken{false};
  SignalHandlers signals;
  CursesDisplay display;
  TtyInput input;

  void Open();
  void Close();
  bool ServeSignals(KeySink& sink);
};

void CursesTerminal::Impl::Open() {
  if (isatty(STDIN_FILENO) == 0) throw StartupError("standard input is not a terminal");
  if (isatty(STDOUT_FILENO) == 0) throw StartupError("standard output is not a terminal");
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    throw StartupError("TERM is not set; set it to your terminal's type (e.g. TERM=xterm)");
  }

  std::setlocale(LC_ALL, "");
  // Numbers in the balance file are written and read with a '.', whatever the locale.
  std::setlocale(LC_NUMERIC, "C");
  utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  CursesDisplay::CheckType(term);
  // Before the display opens, so that ncurses leaves these signals to us.
  signals.Install();
  try {
    display.Open(term, utf8, mono);
  } catch (...) {
    signals.Remove();
    throw;
  }
  active = true;
  signals.SetCrashRestore(display.CrashRestoreBytes());
  input.Open(term, signals.WakeFd());
  display.CheckSize();
}

void CursesTerminal::Impl::Close() {
  if (!active) return;
  {
    const std::lock_guard lock(wakeMutex);
    active = false;
  }
  signals.ClearCrashRestore();
  display.Close();
  signals.RestoreTtyModes();
  signals.Remove();
}

// True when the wait is over: it delivered a key, or the table was hidden or shown again.
bool CursesTerminal::Impl::ServeSignals(KeySink& sink) {
  if (const int stop = signals.StopSignal(); stop != 0) throw AbortRun{128 + stop, ""};
  if (signals.TakeSuspend()) {
    display.Leave();
    signals.StopProcess();
    display.Resume();
  }
  if (signals.TakeScreenLost()) {
    const bool hidden = display.TooSmall();
    const PaneRoom room = display.Room();
    display.Redraw();
    // The table was hidden or shown again: the keyboard stands still or goes on. Or the pane
    // moved, to be drawn in its new shape.
    if (display.TooSmall() != hidden || display.Room() != room) return true;
  }
  if (signals.TakeInterrupt()) {
    sink.HotkeyPressed(Hotkey::F1);
    return true;
  }
  return false;
}

CursesTerminal::CursesTerminal(Clock& clock, bool mono)
    : impl_(std::make_unique<Impl>(clock, mono)) {
  if (SignalHandlers::Installed()) throw StartupError("only one terminal can be open at a time");
  try {
    impl_->Open();
  } catch (...) {
    impl_->Close();
    throw;
  }
}

CursesTerminal::~CursesTerminal() {
  Restore();
}

void CursesTerminal::Restore() {
  impl_->Close();
}

bool CursesTerminal::TableHidden() const {
  return impl_->active && impl_->display.TooSmall();
}

const volatile std::sig_atomic_t* CursesTerminal::EndAskedFlag() const {
  return SignalHandlers::EndAskedFlag();
}

bool CursesTerminal::Utf8() const {
  return impl_->utf8;
}

void CursesTerminal::Bell() {
  if (impl_->active) impl_->display.Bell();
}

void CursesTerminal::Present(const Console& console) {
  if (impl_->active) impl_->display.Present(console);
}

void CursesTerminal::WantPane() {
  impl_->display.WantPane();
}

PaneRoom CursesTerminal::RoomForPane() const {
  return impl_->active ? impl_->display.Room() : PaneRoom::None;
}

void CursesTerminal::PresentPane(const Surface& pane) {
  if (impl_->active) impl_->display.PresentPane(pane);
}

void CursesTerminal::Wake() {
  Impl& t = *impl_;
  t.woken = true;
  const std::lock_guard lock(t.wakeMutex);
  if (t.active) t.signals.Poke();
}

void CursesTerminal::WaitForInput(double deadline, KeySink& sink) {
  Impl& t = *impl_;
  if (!t.active) return;
  for (;;) {
    if (t.ServeSignals(sink)) return;
    if (t.woken.exchange(false)) return;
    switch (t.input.Wait(deadline, sink)) {
      case TtyInput::Woke::Deadline:
        return;
      case TtyInput::Woke::Keys:
        t.ServeSignals(sink);
        return;
      case TtyInput::Woke::Signal:
        break;  // served at the loop's top
    }
  }
}

}  // namespace dd
