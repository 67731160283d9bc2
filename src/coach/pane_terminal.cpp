/*
 * Passes the table on to the wrapped terminal and redraws the pane only when the room or the
 * coach's revision has changed.
 */
#include "coach/pane_terminal.hpp"

namespace dd::coach {

void PaneTerminal::ShowPane() {
  const PaneRoom room = inner_.RoomForPane();
  if (room == PaneRoom::None || inner_.TableHidden()) {
    shown_ = false;  // shown in full once there is room again
    return;
  }
  // Read before the model, so a change arriving between the two is drawn again next time, not
  // missed.
  const std::uint64_t revision = coach_.Revision();
  if (shown_ && room == shownRoom_ && revision == shownRevision_) return;
  if (!shown_ || room != shownRoom_) pane_ = PaneFor(room);
  DrawPane(coach_.Model(), pane_);
  inner_.PresentPane(pane_);
  shown_ = true;
  shownRoom_ = room;
  shownRevision_ = revision;
}

void PaneTerminal::Present(const Console& console) {
  inner_.Present(console);
  if (onNews) onNews();
  ShowPane();
}

void PaneTerminal::WaitForInput(double deadline, KeySink& sink) {
  if (onNews) onNews();
  ShowPane();
  inner_.WaitForInput(deadline, sink);
}

}  // namespace dd::coach
