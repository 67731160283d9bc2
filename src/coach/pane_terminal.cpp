#include "coach/pane_terminal.hpp"

namespace dd::coach {
namespace {

// Between the terminal and the game's keyboard: the hide key flips the pane, every other key
// and hotkey goes on as it came.
class HideKeyFilter final : public KeySink {
 public:
  HideKeyFilter(KeySink& inner, bool& hidden, bool taken)
      : inner_(inner), hidden_(hidden), taken_(taken) {}
  void Key(std::string_view text) override {
    if (taken_ && text == HIDE_KEY) {
      hidden_ = !hidden_;
      return;
    }
    inner_.Key(text);
  }
  void HotkeyPressed(Hotkey key) override { inner_.HotkeyPressed(key); }

 private:
  KeySink& inner_;
  bool& hidden_;
  bool taken_;
};

}  // namespace

void PaneTerminal::ShowPane() {
  const PaneRoom room = inner_.RoomForPane();
  if (room == PaneRoom::None || inner_.TableHidden()) {
    shown_ = false;  // shown in full once there is room again
    return;
  }
  const std::uint64_t revision = coach_.Revision();
  if (shown_ && room == shownRoom_ && revision == shownRevision_ && hidden_ == shownHidden_) {
    return;
  }
  if (!shown_ || room != shownRoom_) pane_ = PaneFor(room);
  PaneModel model = coach_.Model();
  model.hidden = hidden_;
  DrawPane(model, pane_);
  inner_.PresentPane(pane_);
  shown_ = true;
  everShown_ = true;
  shownHidden_ = hidden_;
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
  // The key is the pane's only while there is a pane: without one it stays the game's.
  HideKeyFilter filter(sink, hidden_, inner_.RoomForPane() != PaneRoom::None);
  inner_.WaitForInput(deadline, filter);
}

}  // namespace dd::coach
