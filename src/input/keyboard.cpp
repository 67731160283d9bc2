#include "input/keyboard.hpp"

#include "base/errors.hpp"
#include "screen/console.hpp"

namespace dd {

Keyboard::Keyboard(Terminal& terminal, Clock& clock, const Console& console, std::uint16_t& soundOn)
    : terminal_(terminal), clock_(clock), console_(console), soundOn_(soundOn) {}

void Keyboard::Key(std::string_view text) {
  // A key typed at the notice would play the table blind. ESC, the way out at every prompt,
  // leaves there too, by F1's path: what is saved is what F1 would save at that moment.
  if (terminal_.TableHidden()) {
    if (text == KEY_ESC) HotkeyPressed(Hotkey::F1);
    return;
  }
  if (text.empty() || buffer_.size() >= BUFFER_LIMIT) return;
  buffer_.emplace_back(text);
}

void Keyboard::HotkeyPressed(Hotkey key) {
  if (!armed_) return;
  // A flag records one press: presses before the next check count once.
  switch (key) {  // no default: -Wswitch names a hotkey left out
    case Hotkey::F1:
      f1Pending_ = true;
      return;
    case Hotkey::F10:
      f10Pending_ = true;
      return;
  }
}

void Keyboard::CheckHotkeys() {
  if (!f1Pending_ && !f10Pending_) return;
  if (f1Pending_) {
    f1Pending_ = false;
    if (!exiting_) throw ExitRequest{};
  }
  if (f10Pending_) {
    f10Pending_ = false;
    soundOn_ = soundOn_ ? 0 : 1;
    if (onSoundSwitched) onSoundSwitched();
  }
}

std::string Keyboard::PollKey() {
  if (buffer_.empty()) return {};
  std::string key = std::move(buffer_.front());
  buffer_.pop_front();
  return key;
}

void Keyboard::Present() {
  // Drawing between two waits takes microseconds: showing the screen only when the game is
  // about to wait is invisible to the player and sends nothing twice.
  if (console_.Revision() == presentedRevision_) return;
  terminal_.Present(console_);
  presentedRevision_ = console_.Revision();
}

double Keyboard::StandStill() {
  const double from = clock_.Now();
  while (terminal_.TableHidden()) {
    terminal_.WaitForInput(FOREVER, *this);
    CheckHotkeys();
  }
  return clock_.Now() - from;
}

void Keyboard::WaitUntil(double deadline) {
  // Hotkeys are served inside every wait, so F1 ends even a 2-second pause at once.
  CheckHotkeys();
  while (clock_.Now() < deadline) {
    Present();
    if (terminal_.TableHidden()) {
      deadline += StandStill();
      continue;
    }
    terminal_.WaitForInput(deadline, *this);
    CheckHotkeys();
  }
}

void Keyboard::WaitForKey() {
  CheckHotkeys();
  while (buffer_.empty()) {
    Present();
    if (terminal_.TableHidden()) {
      StandStill();
      continue;
    }
    terminal_.WaitForInput(FOREVER, *this);
    CheckHotkeys();
  }
}

void Keyboard::FlushKeys() {
  for (;;) {
    Tick();
    if (buffer_.empty()) return;
    buffer_.pop_front();
  }
}

std::string Keyboard::ReadKey() {
  FlushKeys();
  WaitForKey();
  keyText_ = PollKey();
  if (keyText_ == KEY_RETURN) keyText_.assign(1, '0');
  if (keyText_ == KEY_ESC) throw ExitRequest{};
  FlushKeys();
  return keyText_;
}

}  // namespace dd
