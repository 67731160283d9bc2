#pragma once
// The key buffer, the F1 / F10 hotkeys and the one wait primitive everything waits with.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "base/ports.hpp"

namespace dd {

class Console;

// Key texts in PC form.
inline constexpr std::string_view KEY_RETURN = "\r";
inline constexpr std::string_view KEY_ESC = "\x1b";
inline constexpr std::string_view KEY_BACKSPACE = "\b";
inline constexpr std::string_view KEY_LEFT{"\0K", 2};

class Keyboard final : public KeySink {
 public:
  // As many waiting keys as the PC's keyboard buffer holds, so a burst a player can type at
  // once (a wager and RETURN, a row of take-backs) is served whole; beyond it a burst is
  // dropped. Small, as the flushes throw waiting keys away at one a tick: after a paste or a
  // flood the game takes keys again within two seconds.
  static constexpr std::size_t BUFFER_LIMIT = 15;
  static constexpr double TICK = 0.1;
  static constexpr double PAUSE = 2.0;

  Keyboard(Terminal& terminal, Clock& clock, const Console& console, std::uint16_t& soundOn);

  // KeySink: what the terminal decoded.
  void Key(std::string_view text) override;
  void HotkeyPressed(Hotkey key) override;

  void ArmHotkeys() { armed_ = true; }
  // From here on F1 is ignored: the exit sequence is already running.
  void BeginExit() { exiting_ = true; }
  // Serves a pending hotkey: F10 flips the sound, F1 throws ExitRequest.
  void CheckHotkeys();

  // The oldest waiting key, or "" when none waits. Never waits.
  [[nodiscard]] std::string PollKey();
  [[nodiscard]] bool KeyWaiting() const { return !buffer_.empty(); }

  // Presents the console and waits, serving hotkeys, until the clock reaches deadline.
  // Never returns early. Time the table spends hidden does not count: the deadline moves on
  // by it, so a pause resumes where it stood.
  void WaitUntil(double deadline);
  // Presents the console and waits, serving hotkeys, until a key is waiting.
  void WaitForKey();
  void Pause() { WaitUntil(clock_.Now() + PAUSE); }
  void Tick() { WaitUntil(clock_.Now() + TICK); }

  // Throws away every waiting key, one Tick each and one more at the end.
  void FlushKeys();
  // One answer key, with the flushes before and after; RETURN comes back as "0", ESC exits.
  std::string ReadKey();
  [[nodiscard]] const std::string& keyText() const { return keyText_; }

  [[nodiscard]] double Now() { return clock_.Now(); }

  // Called when F10 has flipped the sound; none by default.
  std::function<void()> onSoundSwitched;

  // Shows the console if it changed: before every wait, and before a tone holds the game up.
  void Present();

 private:
  Terminal& terminal_;
  Clock& clock_;
  const Console& console_;
  std::uint16_t& soundOn_;
  std::deque<std::string> buffer_;
  std::string keyText_;
  bool armed_ = false;
  bool exiting_ = false;
  bool f1Pending_ = false;
  bool f10Pending_ = false;
  std::uint64_t presentedRevision_ = ~std::uint64_t{0};

  // Waits, serving hotkeys and throwing keys away, while the table is hidden; returns the
  // seconds it stood still.
  double StandStill();
};

}  // namespace dd
