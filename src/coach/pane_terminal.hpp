#pragma once
// The terminal with the coach's pane: everything goes to the terminal it wraps, and the pane is
// drawn and shown whenever the table is, and before every wait when it has news, so that a
// figure the worker finished during a wait shows as soon as the wait wakes. While a pane has
// room, the hide key (HIDE_KEY) hides and shows it: the game never sees that key, so a pause
// or a prompt goes on as if it had not been pressed.
#include <cstdint>
#include <functional>

#include "base/ports.hpp"
#include "coach/coach.hpp"
#include "screen/surface.hpp"

namespace dd::coach {

class PaneTerminal final : public Terminal {
 public:
  PaneTerminal(Terminal& inner, Coach& coach) : inner_(inner), coach_(coach) {}

  void Present(const Console& console) override;
  void WaitForInput(double deadline, KeySink& sink) override;
  [[nodiscard]] bool TableHidden() const override { return inner_.TableHidden(); }
  [[nodiscard]] PaneRoom RoomForPane() const override { return inner_.RoomForPane(); }
  void PresentPane(const Surface& pane) override { inner_.PresentPane(pane); }
  void Wake() override { inner_.Wake(); }

  // Called on the game's thread before every presentation and wait, first: for what waits on
  // the coach's figures (the hand log's held lines).
  std::function<void()> onNews;

  // Whether the pane was shown at any time in the run: a player who asked for it and never saw
  // it is told why at the end.
  [[nodiscard]] bool EverShown() const { return everShown_; }
  [[nodiscard]] bool Hidden() const { return hidden_; }

 private:
  // Draws the pane and shows it, if the room for it or what it shows changed.
  void ShowPane();

  Terminal& inner_;
  Coach& coach_;
  bool shown_ = false;
  bool everShown_ = false;
  bool hidden_ = false;
  bool shownHidden_ = false;
  PaneRoom shownRoom_ = PaneRoom::None;
  std::uint64_t shownRevision_ = 0;
  Surface pane_;
};

}  // namespace dd::coach
