#pragma once
// The seam between the game and the outside world. The real implementations live in
// platform/; tests, benchmarks and headless runs use the fakes.
#include <limits>
#include <string_view>

namespace dd {

class Console;
class Surface;

// Where the terminal has room for the coach's pane, besides the table.
enum class PaneRoom : unsigned char {
  None,    // no room: at most a line saying what size it needs
  Beside,  // a column right of the table
  Below,   // a band below the table
};

inline constexpr double FOREVER = std::numeric_limits<double>::infinity();

enum class Hotkey { F1, F10 };

// Where the terminal delivers what it decoded.
class KeySink {
 public:
  virtual ~KeySink() = default;
  // One key in PC form: one character, or NUL followed by the scan code.
  virtual void Key(std::string_view text) = 0;
  virtual void HotkeyPressed(Hotkey key) = 0;
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Shows the console; only what changed since the last call is sent.
  virtual void Present(const Console& console) = 0;
  // Blocks until input arrives or the clock reaches deadline (seconds on the game's clock,
  // FOREVER for no deadline), and delivers what arrived. May return early.
  virtual void WaitForInput(double deadline, KeySink& sink) = 0;
  // True while the player cannot see the table (the terminal is too small for it and shows a
  // notice instead): the game stands still until it can. A wait returns when this changes.
  [[nodiscard]] virtual bool TableHidden() const { return false; }

  // The coach's pane, for terminals that show one. Where the pane fits as the terminal stands;
  // a wait returns when this changes.
  [[nodiscard]] virtual PaneRoom RoomForPane() const { return PaneRoom::None; }
  // Shows the pane (its shape is the room's) beside or below the table; only what changed
  // since the last call is sent. The table is shown as it would be with no pane.
  virtual void PresentPane(const Surface& /*pane*/) {}
  // From any thread: makes the wait in progress, or the next one, return early.
  virtual void Wake() {}
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds on a monotonic clock.
  virtual double Now() = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Sounds a tone and returns when it is over.
  virtual void Tone(double hz, double seconds) = 0;
  virtual void Bell() = 0;
};

class Random {
 public:
  virtual ~Random() = default;
  // Uniform in [0, 1).
  virtual double Next() = 0;
};

}  // namespace dd
