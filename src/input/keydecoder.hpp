#pragma once
// Turns the bytes a terminal sends into PC key texts and hotkey presses.
//
// The game reads the tty's bytes and decodes them here rather than through curses' keypad,
// define_key and set_escdelay: the bytes of F1 and F10 with Shift, Ctrl or Alt differ from one
// terminal to the next, and few terminfo entries list them. Here decoding is a pure function of
// the bytes, tested from a table, fed split at any byte and fuzzed; a lone ESC waits the same
// 25 ms (ESC_DELAY) for what may follow that set_escdelay(25) would have had curses wait.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/ports.hpp"

namespace dd {

// The terminals whose shifted function keys send the bytes of others: Shift+F1 those of F11
// (ESC [ 23 ~) and Shift+F10 those of F20 (ESC [ 34 ~), always F10 here.
enum class TerminalFamily : std::uint8_t {
  Other,
  LinuxConsole,  // ESC [ 23 ~ is F1: the console's F1 is the game's way out there
  Rxvt,          // ESC [ 23 ~ is F11, refused: plain F1 (ESC [ 11 ~) reaches the game there
};

struct DecoderOptions {
  TerminalFamily family = TerminalFamily::Other;
  // The family a TERM names: linux* the console, rxvt* rxvt and rxvt-unicode.
  static DecoderOptions ForTerm(std::string_view term);
};

class KeyDecoder {
 public:
  // A lone ESC is a key of its own once this long has passed with nothing after it.
  static constexpr double ESC_DELAY = 0.025;

  explicit KeyDecoder(DecoderOptions options = {}) : options_(options) {}

  // Decodes bytes as they arrive; a sequence may be split across calls anywhere.
  void Feed(std::string_view bytes, KeySink& sink);
  // True while an escape sequence (or a multi-byte character) has begun but not ended:
  // the caller calls Timeout() after ESC_DELAY without more bytes.
  [[nodiscard]] bool Pending() const { return !pending_.empty(); }
  // Nothing more came: a lone ESC becomes the ESC key, ESC [ and ESC O are Alt with [ and O,
  // anything else begun is swallowed.
  void Timeout(KeySink& sink);

 private:
  // What the bytes in pending_ have begun.
  enum class State : std::uint8_t {
    Ground,           // nothing: pending_ is empty
    Escape,           // ESC
    EscapeEscape,     // ESC ESC: an ESC key, or Alt sent as ESC before a sequence
    Csi,              // ESC [ (or ESC ESC [) and parameter bytes
    Ss3,              // ESC O (or ESC ESC O) and parameter bytes
    ConsoleFunction,  // ESC [ [ : the Linux console's F1 to F5
    Mouse,            // ESC [ M and its three report bytes
    Overlong,         // a sequence past SEQUENCE_LIMIT: swallowed up to its final byte
    Utf8,             // the lead byte of a multi-byte character and what followed it
  };
  // Longest sequence kept; past it a sequence is only skipped, so pending_ stays this small.
  static constexpr std::size_t SEQUENCE_LIMIT = 32;

  void FeedByte(std::uint8_t byte, KeySink& sink);
  void FinishSequence(KeySink& sink);
  void StartCharacter(std::uint8_t lead);
  void Reset() {
    pending_.clear();
    state_ = State::Ground;
  }
  // pending_ up to its parameters: ESC [ or ESC O, after the ESC that stands for Alt if any.
  [[nodiscard]] std::size_t PrefixLength() const {
    return pending_.size() > 1 && pending_[1] == '\x1b' ? 3 : 2;
  }

  DecoderOptions options_;
  std::string pending_;
  State state_ = State::Ground;
  int remaining_ = 0;            // bytes still to come: of a character, or of a mouse report
  std::uint8_t nextLow_ = 0x80;  // the range the next byte of a character must be in
  std::uint8_t nextHigh_ = 0xBF;
};

}  // namespace dd
