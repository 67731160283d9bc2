#include "input/keydecoder.hpp"

#include "input/keyboard.hpp"

namespace dd {
namespace {

constexpr std::uint8_t ESC = 0x1b;

// Keyboard scan codes of the keys that type no character.
constexpr int SCAN_F2 = 60;  // F2 to F9 are 60 to 67
constexpr int SCAN_F11 = 133;
constexpr int SCAN_F12 = 134;
constexpr int SCAN_ALT_BACKSPACE = 14;
constexpr int SCAN_ALT_RETURN = 28;
constexpr int SCAN_ALT_TAB = 165;
constexpr int SCAN_ALT_DIGIT_ROW = 120;  // Alt with 1 to 9, 0, - and = are 120 to 131

// The keys of the cursor pad, and the codes the PC gives them alone (or with Shift), with Ctrl
// and with Alt: Ctrl+Left is not the left arrow, nor is Alt+Left.
struct PadKey {
  int plain;
  int ctrl;
  int alt;
};
constexpr PadKey HOME{71, 119, 151};
constexpr PadKey UP{72, 141, 152};
constexpr PadKey PAGE_UP{73, 132, 153};
constexpr PadKey LEFT{75, 115, 155};
constexpr PadKey RIGHT{77, 116, 157};
constexpr PadKey END{79, 117, 159};
constexpr PadKey DOWN{80, 145, 160};
constexpr PadKey PAGE_DOWN{81, 118, 161};
constexpr PadKey INSERT{82, 146, 162};
constexpr PadKey DELETE{83, 147, 163};

// Modifier bits as xterm counts them in a sequence's "1;m" (m - 1): Shift 1, Alt 2, Ctrl 4,
// Meta 8, which the PC's keyboard has not and which stands for Alt here.
constexpr int SHIFT = 1;
constexpr int ALT = 2;
constexpr int CTRL = 4;
constexpr int META = 8;

// The one character a non-ASCII key types: no answer letter or digit is like it.
constexpr std::string_view FOREIGN_KEY = "\xFE";

// What a finished sequence stands for.
struct Decoded {
  enum class Kind : std::uint8_t { Nothing, Character, Scan, Hot };
  Kind kind = Kind::Nothing;
  int code = 0;
  Hotkey hotkey = Hotkey::F1;
};

constexpr Decoded Nothing() {
  return {};
}
constexpr Decoded Character(char c) {
  return {Decoded::Kind::Character, c, Hotkey::F1};
}
constexpr Decoded Scan(int code) {
  return {Decoded::Kind::Scan, code, Hotkey::F1};
}
constexpr Decoded Hot(Hotkey key) {
  return {Decoded::Kind::Hot, 0, key};
}
// With Alt and Ctrl both held the PC gives the Alt key.
constexpr Decoded Pad(const PadKey& key, int modifiers) {
  if ((modifiers & (ALT | META)) != 0) return Scan(key.alt);
  return Scan((modifiers & CTRL) != 0 ? key.ctrl : key.plain);
}

// What ESC before a byte that starts no sequence is: Alt held with that key, given as the PC
// gives it, the scan code of the key whatever Shift makes it type (a US layout).
Decoded AltKey(std::uint8_t byte) {
  switch (byte) {
    case 0:
      return Nothing();
    case 8:
    case 127:
      return Scan(SCAN_ALT_BACKSPACE);
    case '\r':
    case '\n':
      return Scan(SCAN_ALT_RETURN);
    case '\t':
      return Scan(SCAN_ALT_TAB);
    case ' ':
      return Character(' ');  // Alt+Space types its space on the PC
    default:
      break;
  }
  // Ctrl+Alt with a key: the Alt key, as on the PC. Ctrl makes 0x01 to 0x1A of the letters and
  // 0x1C to 0x1F of the backslash, "]", "^" and "_" (so Ctrl+Alt+H is Alt+BACKSPACE here).
  char c = static_cast<char>(byte);
  if (byte < 0x20) c = static_cast<char>(byte + (byte <= 0x1A ? 0x60 : 0x40));
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  constexpr std::string_view SHIFTED = "!@#$%^&*()_+{}:\"~|<>?";
  constexpr std::string_view UNSHIFTED = "1234567890-=[];'`\\,./";
  if (const auto at = SHIFTED.find(c); at != std::string_view::npos) c = UNSHIFTED[at];
  constexpr std::string_view DIGIT_ROW = "1234567890-=";
  if (const auto at = DIGIT_ROW.find(c); at != std::string_view::npos) {
    return Scan(SCAN_ALT_DIGIT_ROW + static_cast<int>(at));
  }
  // The three rows of letters with their scan codes from 16, 30 and 43.
  constexpr struct {
    std::string_view keys;
    int first;
  } ROWS[] = {{"qwertyuiop[]", 16}, {"asdfghjkl;'`", 30}, {"\\zxcvbnm,./", 43}};
  for (const auto& row : ROWS) {
    if (const auto at = row.keys.find(c); at != std::string_view::npos) {
      return Scan(row.first + static_cast<int>(at));
    }
  }
  return Nothing();
}

void Deliver(const Decoded& decoded, KeySink& sink) {
  switch (decoded.kind) {
    case Decoded::Kind::Nothing:
      break;
    case Decoded::Kind::Character: {
      const char text = static_cast<char>(decoded.code);
      sink.Key(std::string_view(&text, 1));
      break;
    }
    case Decoded::Kind::Scan: {
      const char text[2] = {'\0', static_cast<char>(decoded.code)};
      sink.Key(std::string_view(text, 2));
      break;
    }
    case Decoded::Kind::Hot:
      sink.HotkeyPressed(decoded.hotkey);
      break;
  }
}

// The parameters of a sequence: at most two numbers, "n" or "n;m", either possibly empty.
struct Parameters {
  int count = 0;   // 0 for none at all
  int first = -1;  // -1 where a number is left out
  int second = -1;
};

bool Parse(std::string_view text, Parameters& out) {
  out = {};
  if (text.empty()) return true;
  out.count = 1;
  int* field = &out.first;
  for (const char c : text) {
    if (c == ';') {
      if (out.count == 2) return false;
      out.count = 2;
      field = &out.second;
    } else if (c >= '0' && c <= '9') {
      // Clamped: no key number is anywhere near this, and it cannot overflow.
      *field = *field < 0 ? c - '0' : (*field > 9999 ? *field : *field * 10 + (c - '0'));
    } else {
      return false;  // a private marker, a sub-parameter or an intermediate byte
    }
  }
  return true;
}

// A letter-final key sends its modifiers as "1;m" (xterm), or as a bare "m" after SS3
// (older xterm); unmodified it sends nothing.
bool LetterParameters(const Parameters& p, bool bareModifier) {
  if (p.count == 0) return true;
  if (p.count == 1) return p.first == 1 || (bareModifier && p.first >= 0);
  return p.first == 1 && p.second >= 0;
}

// The modifier bits of "n;m", or of SS3's bare "m"; none where m is left out or 0.
int Modifiers(const Parameters& p, bool bareModifier) {
  const int m = p.count == 2 ? p.second : (bareModifier && p.count == 1 ? p.first : 0);
  return m > 1 ? m - 1 : 0;
}

// Keys sent as CSI n ~, with rxvt's ^ (Ctrl), $ (Shift) and @ (Ctrl+Shift) for the ~. The
// function keys come as the plain key whatever the modifiers.
Decoded NumberedKey(int number, int modifiers, TerminalFamily family) {
  switch (number) {
    case 1:
    case 7:
      return Pad(HOME, modifiers);
    case 2:
      return Pad(INSERT, modifiers);
    case 3:
      return Pad(DELETE, modifiers);
    case 4:
    case 8:
      return Pad(END, modifiers);
    case 5:
      return Pad(PAGE_UP, modifiers);
    case 6:
      return Pad(PAGE_DOWN, modifiers);
    case 11:
      return Hot(Hotkey::F1);
    case 12:
    case 13:
    case 14:
    case 15:
      return Scan(SCAN_F2 + (number - 12));  // F2 to F5
    case 17:
    case 18:
    case 19:
    case 20:
      return Scan(SCAN_F2 + 4 + (number - 17));  // F6 to F9
    case 21:
      return Hot(Hotkey::F10);
    case 23:
      // The Linux console sends Shift+F1 as F11: there it has to be F1. rxvt sends F11 so as
      // well, and Shift+F1 gives way to it, plain F1 being there for the game.
      return family == TerminalFamily::LinuxConsole ? Hot(Hotkey::F1) : Scan(SCAN_F11);
    case 24:
      return Scan(SCAN_F12);
    // Shift+F3 to Shift+F9 on the Linux console and rxvt (F13 to F19 elsewhere): the plain key.
    case 25:
    case 26:
      return Scan(SCAN_F2 + 1 + (number - 25));
    case 28:
    case 29:
      return Scan(SCAN_F2 + 3 + (number - 28));
    case 31:
    case 32:
    case 33:
      return Scan(SCAN_F2 + 5 + (number - 31));
    case 34:
      // Shift+F10 there, F20 elsewhere, which no keyboard has: always F10.
      return Hot(Hotkey::F10);
    default:
      return Nothing();  // includes the bracketed-paste markers 200 and 201
  }
}

// Finals shared by CSI and SS3.
Decoded LetterKey(char final, int modifiers) {
  switch (final) {
    case 'A':
      return Pad(UP, modifiers);
    case 'B':
      return Pad(DOWN, modifiers);
    case 'C':
      return Pad(RIGHT, modifiers);
    case 'D':
      return Pad(LEFT, modifiers);
    case 'H':
      return Pad(HOME, modifiers);
    case 'F':
      return Pad(END, modifiers);
    case 'P':
      return Hot(Hotkey::F1);
    case 'Q':
    case 'R':
    case 'S':
      return Scan(SCAN_F2 + (final - 'Q'));  // F2 to F4
    default:
      return Nothing();
  }
}

// rxvt's Shift+arrows (CSI a..d) and Ctrl+arrows (SS3 a..d).
Decoded RxvtArrow(char final, int modifiers) {
  switch (final) {
    case 'a':
      return Pad(UP, modifiers);
    case 'b':
      return Pad(DOWN, modifiers);
    case 'c':
      return Pad(RIGHT, modifiers);
    case 'd':
      return Pad(LEFT, modifiers);
    default:
      return Nothing();
  }
}

// `held`: the modifiers known before the parameters, Alt where an ESC came before the sequence.
Decoded CsiKey(const Parameters& p, char final, int held, TerminalFamily family) {
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    if (p.first < 0 || (p.count == 2 && p.second < 0)) return Nothing();
    int modifiers = held | Modifiers(p, false);
    if (final == '^' || final == '@') modifiers |= CTRL;
    if (final == '$' || final == '@') modifiers |= SHIFT;
    return NumberedKey(p.first, modifiers, family);
  }
  if (p.count == 0) {
    const Decoded arrow = RxvtArrow(final, held | SHIFT);
    if (arrow.kind != Decoded::Kind::Nothing) return arrow;
  }
  if (!LetterParameters(p, false)) return Nothing();
  if (final == 'Z') return Character('\t');  // Shift+Tab
  return LetterKey(final, held | Modifiers(p, false));
}

Decoded Ss3Key(const Parameters& p, char final, int held) {
  if (!LetterParameters(p, true)) return Nothing();
  if (final == 'M') return Character('\r');  // keypad Enter
  // The keypad in application mode: p..y are its digits.
  if (final >= 'p' && final <= 'y') return Character(static_cast<char>('0' + (final - 'p')));
  switch (final) {
    case 'j':
      return Character('*');
    case 'k':
      return Character('+');
    case 'l':
      return Character(',');
    case 'm':
      return Character('-');
    case 'n':
      return Character('.');
    case 'o':
      return Character('/');
    case 'X':
      return Character('=');
    default:
      break;
  }
  if (const Decoded arrow = RxvtArrow(final, held | CTRL); arrow.kind != Decoded::Kind::Nothing) {
    return arrow;
  }
  return LetterKey(final, held | Modifiers(p, true));
}

Decoded ConsoleFunctionKey(std::uint8_t final) {
  if (final == 'A') return Hot(Hotkey::F1);
  if (final >= 'B' && final <= 'E') return Scan(SCAN_F2 + (final - 'B'));  // F2 to F5
  return Nothing();
}

bool IsParameterOrIntermediate(std::uint8_t byte) {
  return byte >= 0x20 && byte <= 0x3F;
}
bool IsFinal(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

}  // namespace

DecoderOptions DecoderOptions::ForTerm(std::string_view term) {
  const auto startsWith = [term](std::string_view prefix) {
    return term.substr(0, prefix.size()) == prefix;
  };
  DecoderOptions options;
  if (startsWith("linux")) options.family = TerminalFamily::LinuxConsole;
  if (startsWith("rxvt")) options.family = TerminalFamily::Rxvt;
  return options;
}

void KeyDecoder::Feed(std::string_view bytes, KeySink& sink) {
  for (const char c : bytes) FeedByte(static_cast<std::uint8_t>(c), sink);
}

void KeyDecoder::Timeout(KeySink& sink) {
  const State was = state_;
  // ESC [ or ESC O with nothing after it: Alt with [ or O, not a sequence cut off.
  const bool altKey = (was == State::Csi || was == State::Ss3) && pending_.size() == 2;
  const char key = pending_.size() == 2 ? pending_[1] : '\0';
  Reset();
  if (was == State::Escape || was == State::EscapeEscape) sink.Key(KEY_ESC);
  if (was == State::EscapeEscape) sink.Key(KEY_ESC);
  if (altKey) Deliver(AltKey(static_cast<std::uint8_t>(key)), sink);
}

void KeyDecoder::StartCharacter(std::uint8_t lead) {
  // Only the shortest encoding of a code point up to U+10FFFF, and no surrogates, is valid:
  // the lead byte fixes the length and the range of the byte after it.
  nextLow_ = 0x80;
  nextHigh_ = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    remaining_ = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    remaining_ = 2;
    if (lead == 0xE0) nextLow_ = 0xA0;
    if (lead == 0xED) nextHigh_ = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    remaining_ = 3;
    if (lead == 0xF0) nextLow_ = 0x90;
    if (lead == 0xF4) nextHigh_ = 0x8F;
  } else {
    Reset();  // a stray continuation byte or one that never leads: dropped
    return;
  }
  pending_.assign(1, static_cast<char>(lead));
  state_ = State::Utf8;
}

void KeyDecoder::FeedByte(std::uint8_t byte, KeySink& sink) {
  switch (state_) {
    case State::Ground:
      if (byte == ESC) {
        pending_.assign(1, static_cast<char>(ESC));
        state_ = State::Escape;
      } else if (byte == '\r' || byte == '\n') {
        sink.Key(KEY_RETURN);
      } else if (byte == 8 || byte == 127) {
        sink.Key(KEY_BACKSPACE);
      } else if (byte == 0) {
        // Dropped: a key text starting with NUL would pass for a key that types nothing.
      } else if (byte < 0x80) {
        const char text = static_cast<char>(byte);
        sink.Key(std::string_view(&text, 1));
      } else {
        StartCharacter(byte);
      }
      return;

    case State::Escape:
      if (byte == '[' || byte == 'O') {
        pending_ += static_cast<char>(byte);
        state_ = byte == '[' ? State::Csi : State::Ss3;
      } else if (byte == ESC) {
        pending_ += static_cast<char>(ESC);
        state_ = State::EscapeEscape;
      } else if (byte >= 0x80) {
        StartCharacter(byte);  // Alt with a non-ASCII character: no PC code, the character
      } else {
        Reset();
        Deliver(AltKey(byte), sink);
      }
      return;

    case State::EscapeEscape:
      if (byte == '[' || byte == 'O') {
        pending_ += static_cast<char>(byte);
        state_ = byte == '[' ? State::Csi : State::Ss3;
      } else {
        // The first ESC was a key of its own; the second starts anew.
        sink.Key(KEY_ESC);
        pending_.assign(1, static_cast<char>(ESC));
        state_ = State::Escape;
        FeedByte(byte, sink);
      }
      return;

    case State::Csi: {
      const bool first = pending_.size() == PrefixLength();
      if (first && byte == '[') {
        pending_ += static_cast<char>(byte);
        state_ = State::ConsoleFunction;
        return;
      }
      if (first && byte == 'M') {
        pending_ += static_cast<char>(byte);
        state_ = State::Mouse;
        remaining_ = 3;
        return;
      }
      // rxvt ends a key's number with $ for Shift; elsewhere $ is an intermediate byte.
      bool rxvtShift = byte == '$' && !first;
      for (std::size_t i = PrefixLength(); rxvtShift && i < pending_.size(); ++i) {
        rxvtShift = pending_[i] >= '0' && pending_[i] <= '9';
      }
      if (IsFinal(byte) || rxvtShift) {
        pending_ += static_cast<char>(byte);
        FinishSequence(sink);
      } else if (IsParameterOrIntermediate(byte)) {
        if (pending_.size() >= SEQUENCE_LIMIT) {
          state_ = State::Overlong;
        } else {
          pending_ += static_cast<char>(byte);
        }
      } else {
        Reset();  // cut short by a byte no sequence has: the sequence is dropped, the byte kept
        FeedByte(byte, sink);
      }
      return;
    }

    case State::Ss3:
      if (IsFinal(byte)) {
        pending_ += static_cast<char>(byte);
        FinishSequence(sink);
      } else if (byte >= 0x30 && byte <= 0x3F) {
        if (pending_.size() >= SEQUENCE_LIMIT) {
          state_ = State::Overlong;
        } else {
          pending_ += static_cast<char>(byte);
        }
      } else if (byte >= 0x20 && byte <= 0x2F) {
        Reset();  // no SS3 key has these: an unknown sequence, dropped with it
      } else {
        Reset();
        FeedByte(byte, sink);
      }
      return;

    case State::ConsoleFunction:
      Reset();
      if (IsParameterOrIntermediate(byte) || IsFinal(byte)) {
        Deliver(ConsoleFunctionKey(byte), sink);
      } else {
        FeedByte(byte, sink);
      }
      return;

    case State::Mouse:
      // Button, column and row, each one byte whatever its value.
      if (--remaining_ == 0) Reset();
      return;

    case State::Overlong:
      if (IsFinal(byte)) {
        Reset();
      } else if (!IsParameterOrIntermediate(byte)) {
        Reset();
        FeedByte(byte, sink);
      }
      return;

    case State::Utf8:
      if (byte < nextLow_ || byte > nextHigh_) {
        Reset();  // truncated: what came of it is dropped, this byte starts anew
        FeedByte(byte, sink);
        return;
      }
      nextLow_ = 0x80;
      nextHigh_ = 0xBF;
      if (--remaining_ > 0) {
        pending_ += static_cast<char>(byte);
        return;
      }
      Reset();
      sink.Key(FOREIGN_KEY);
      return;
  }
}

void KeyDecoder::FinishSequence(KeySink& sink) {
  const std::size_t prefix = PrefixLength();
  const bool csi = state_ == State::Csi;
  const char final = pending_.back();
  Parameters parameters;
  const bool parsed =
      Parse(std::string_view(pending_).substr(prefix, pending_.size() - prefix - 1), parameters);
  Reset();
  if (!parsed) return;  // private (ESC [ ?...), sub-parameters or intermediates: no key
  const int held = prefix == 3 ? ALT : 0;  // ESC ESC [ ...: Alt sent as an ESC before the key
  Deliver(csi ? CsiKey(parameters, final, held, options_.family) : Ss3Key(parameters, final, held),
          sink);
}

}  // namespace dd
