#pragma once
// The virtual console on the real screen, through ncursesw and for output only: colour pairs
// made as needed, code page 437 glyphs, only the changed cells sent, the cursor's place and
// shape, and a notice in place of the table while the terminal is too small for it.
#include <cstdint>
#include <memory>
#include <string>

#include "base/ports.hpp"

namespace dd {

// The terminal's size from the tty on stdout, or false when the tty does not say.
bool TtySize(int& rows, int& cols);

class Console;
class Surface;

// A cell's look without colours (a terminal that has none, NO_COLOR or --mono): the terminal's
// own ink and ground, and what the colour told kept as attributes. Red ink is a warning or a
// red suit: bold; the bright yellow and green that head or pick out a text: bold too. A light
// ground (a card, its back, the title panel) is reverse. Blinking asks for a key (the marker,
// the insurance question) or is the intro's banner: reverse as well, so that it shows where
// the terminal does not blink. Dark grey (figures still being worked out) is dim.
struct MonoLook {
  bool bold = false;
  bool dim = false;
  bool reverse = false;
  bool blink = false;
  bool operator==(const MonoLook&) const = default;
};
[[nodiscard]] MonoLook MonoLookOf(std::uint8_t attr);

class CursesDisplay {
 public:
  CursesDisplay();
  ~CursesDisplay();
  CursesDisplay(const CursesDisplay&) = delete;
  CursesDisplay& operator=(const CursesDisplay&) = delete;

  // Throws StartupError unless terminfo knows TERM=term as a terminal that can place the
  // cursor. Loads nothing that stays.
  static void CheckType(const std::string& term);

  // Takes the screen on standard output, in code page 437 glyphs (ASCII look-alikes unless
  // utf8), with no colour at all when mono (see MonoLook). Throws StartupError, having changed
  // nothing, when curses cannot set it up.
  void Open(const std::string& term, bool utf8, bool mono = false);
  // What puts the screen back after a crash, as plain bytes: attributes off, the cursor's own
  // shape and visibility, and the normal screen.
  [[nodiscard]] std::string CrashRestoreBytes() const;
  // Follows the terminal's size; the table is centred in it, or replaced by the notice.
  void CheckSize();
  // True while the notice stands in for the table (or nothing can be drawn at all).
  [[nodiscard]] bool TooSmall() const;
  // Gives the screen back; later calls do nothing.
  void Close();

  // Shows the console, the first time whole and then only what changed, and rings the bell
  // for each bell the console has rung since.
  void Present(const Console& console);
  // Draws everything again: the terminal was resized, or written over.
  void Redraw();
  void Bell();

  // The coach's pane: the table and the pane are centred together, the pane right of the
  // table where the terminal is wide enough, else below it where it is tall enough, else one
  // line below the table says what size it needs. The table is drawn as without a pane.
  void WantPane();
  [[nodiscard]] PaneRoom Room() const;
  // Shows the pane, the first time whole and then only what changed; a pane not of the room's
  // shape waits for the next one that is.
  void PresentPane(const Surface& pane);

  // Gives the screen back for a stop (Ctrl-Z), and takes it again after one.
  void Leave();
  void Resume();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dd
