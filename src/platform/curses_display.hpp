#pragma once
// The virtual console on the real screen, through ncursesw and for output only: colour pairs
// made as needed, code page 437 glyphs, only the changed cells sent, the cursor's place and
// shape, and a notice in place of the table while the terminal is too small for it.
#include <memory>
#include <string>

#include "base/ports.hpp"

namespace dd {

class Console;
class Surface;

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
  // utf8). Throws StartupError, having changed nothing, when curses cannot set it up.
  void Open(const std::string& term, bool utf8);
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
