#include "support/fakes.hpp"

#include <algorithm>

namespace dd::test {

void Script::Type(std::string_view keys) {
  for (char c : keys) TypeKey(std::string(1, c));
}

void Script::Deliver(const Event& e, KeySink& sink) {
  if (e.isHotkey) {
    sink.HotkeyPressed(e.hotkey);
  } else {
    sink.Key(e.text);
  }
}

void Script::Answer(KeySink& sink) {
  if (typed_.empty()) throw ScriptExhausted();
  const Event e = typed_.front();
  typed_.pop_front();
  Deliver(e, sink);
}

double Script::NextUnasked() const {
  double next = FOREVER;
  for (const Event& e : timed_) next = std::min(next, e.at);
  return next;
}

void Script::DeliverUnasked(double at, KeySink& sink) {
  // Everything due at that moment arrives together, as a burst does from a real terminal.
  std::vector<Event> due;
  std::erase_if(timed_, [&](const Event& e) {
    if (e.at > at) return false;
    due.push_back(e);
    return true;
  });
  for (const Event& e : due) Deliver(e, sink);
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
