#pragma once
// Keys for the line-by-line game, from standard input as bytes, through the same decoder as the
// table's. Nothing is ever drawn: the terminal keeps its own modes but for raw keys on a tty.
//
// A tty is read as the table reads it: keys arrive when typed, and a prompt's flush throws away
// what was typed before it. Anything else (a pipe, a file) is a script: its keys are handed over
// one at a time, each when the game waits for a key, so that no flush drops one and each
// answers the next prompt in order; at its end the game leaves as F1 leaves, saving the balance.
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "base/ports.hpp"
#include "input/keydecoder.hpp"

namespace dd {

class LineTerminal final : public Terminal {
 public:
  // deadline values given to WaitForInput are read on this clock.
  explicit LineTerminal(Clock& clock);
  ~LineTerminal() override;
  LineTerminal(const LineTerminal&) = delete;
  LineTerminal& operator=(const LineTerminal&) = delete;

  void Present(const Console& /*console*/) override {}
  // Throws AbortRun when a tty went away.
  void WaitForInput(double deadline, KeySink& sink) override;
  void Wake() override;

  // Called once the game, stopped by Ctrl-Z at a tty, is continued; nothing by default.
  std::function<void()> onResumed;

  // True when the keys come from a script rather than a tty.
  [[nodiscard]] bool Scripted() const { return !tty_; }
  // Gives the tty its modes back; later calls do nothing.
  void Restore();

 private:
  struct Event {
    std::string text;
    bool hotkey = false;
    Hotkey key = Hotkey::F1;
  };
  class Queue;

  void WaitScripted(double deadline, KeySink& sink);
  void SleepUntil(double deadline);

  Clock& clock_;
  bool tty_ = false;
  bool restored_ = false;
  int wake_[2] = {-1, -1};
  struct Saved;
  std::unique_ptr<Saved> saved_;
  KeyDecoder decoder_;
  std::deque<Event> script_;
  bool ended_ = false;      // the script's end was read
  bool leftAtEnd_ = false;  // and F1 was handed over for it
};

}  // namespace dd
