#include "support/fakes.hpp"

#include <algorithm>

namespace dd::test {

void ScriptedTerminal::Type(std::string_view keys) {
  for (char c : keys) TypeKey(std::string(1, c));
}

void ScriptedTerminal::Present(const Console& console) {
  ++presents_;
  last_ = console;
  if (onPresent) onPresent(console);
}

void ScriptedTerminal::WaitForInput(double deadline, KeySink& sink) {
  // The earliest timed event that is due by the deadline comes first.
  auto next = std::min_element(timed_.begin(), timed_.end(),
                               [](const Event& a, const Event& b) { return a.at < b.at; });
  if (next != timed_.end() && next->at <= deadline) {
    // Everything due at that moment arrives together, as a burst does from a real terminal.
    const double at = next->at;
    clock_.now = std::max(clock_.now, at);
    std::vector<Event> due;
    std::erase_if(timed_, [&](const Event& e) {
      if (e.at > at) return false;
      due.push_back(e);
      return true;
    });
    for (const Event& e : due) {
      if (e.isHotkey) {
        sink.HotkeyPressed(e.hotkey);
      } else {
        sink.Key(e.text);
      }
    }
    return;
  }
  if (deadline != FOREVER) {
    clock_.now = std::max(clock_.now, deadline);
    return;
  }
  if (typed_.empty()) throw ScriptExhausted();
  Event e = typed_.front();
  typed_.pop_front();
  if (e.isHotkey) {
    sink.HotkeyPressed(e.hotkey);
  } else {
    sink.Key(e.text);
  }
}

double StackedDeck::Next() {
  if (!picks_.empty()) {
    const int pick = picks_.front();
    picks_.pop_front();
    // The middle of the pick's interval: floor(x * 53) gives back exactly this pick.
    return (pick + 0.5) / 53.0;
  }
  // xorshift64*: deterministic and good enough for filling the rest of a deck.
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return static_cast<double>((state_ * 2685821657736338717ULL) >> 11) * 0x1.0p-53;
}

}  // namespace dd::test
