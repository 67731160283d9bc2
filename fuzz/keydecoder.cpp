// The key decoder on random bytes cut into random pieces.
//
// The input is: one byte of options (bit 0: shifted function keys as F11), one byte that gives
// the number of piece bytes (its low 5 bits), the piece bytes, then the terminal's bytes. Each
// piece byte in turn cuts the next piece: its low 4 bits are the length (0 is an empty Feed),
// and bit 7 marks a pause after it, where the caller calls Timeout() if Pending(). The end of
// the input is a pause too.
//
// The bytes are decoded three times: in those pieces, in one piece from pause to pause, and one
// byte at a time; all three must deliver the same keys and hotkeys and be Pending() at the same
// pauses. Every key is one character that is not NUL, or NUL and a known scan code. A pause
// delivers nothing but the ESCs that the bytes before it end with, two at most, or Alt with
// [ or O where they end with ESC and that byte. Fed one byte at a time, a typed character is
// the byte just fed (CR for LF, BACKSPACE for DEL), except for the keys a sequence stands for
// (ESC, Shift+Tab's TAB, the keypad's characters, Alt+Space's space): a printable byte inside
// an escape sequence, known or not, is never typed.
#include "input/keydecoder.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "input/keyboard.hpp"

namespace {

using dd::fuzz::Broken;
using dd::fuzz::Printable;

constexpr unsigned char ESC = 0x1B;

bool KnownScanCode(unsigned char code) {
  const bool functionKey =
      (code >= 60 && code <= 67) || code == 133 || code == 134;  // F2-F9, F11, F12
  const bool cursorKey = code == 71 || code == 72 || code == 73 || code == 75 || code == 77 ||
                         (code >= 79 && code <= 83);  // Home, Up, PgUp, Left, Right, End .. Del
  const bool ctrlCursorKey =
      (code >= 115 && code <= 119) || code == 132 || code == 141 || (code >= 145 && code <= 147);
  const bool altCursorKey =
      (code >= 151 && code <= 153) || code == 155 || code == 157 || (code >= 159 && code <= 163);
  // Alt with BACKSPACE, the letter rows, RETURN, the digit row and TAB.
  const bool altKey = code == 14 || (code >= 16 && code <= 28) || (code >= 30 && code <= 41) ||
                      (code >= 43 && code <= 53) || (code >= 120 && code <= 131) || code == 165;
  return functionKey || cursorKey || ctrlCursorKey || altCursorKey || altKey;
}

bool KeypadCharacter(unsigned char c) {
  return (c >= '0' && c <= '9') ||
         std::string_view("*+,-./=").find(static_cast<char>(c)) != std::string_view::npos;
}

// The finals after ESC O of the application keypad's digits and signs.
bool KeypadFinal(unsigned char b) {
  return (b >= 'p' && b <= 'y') || (b >= 'j' && b <= 'o') || b == 'X';
}

bool IsPrintable(unsigned char b) {
  return b >= 0x20 && b <= 0x7E;
}

// Records what the decoder delivers as one text, pauses included, and checks each key's form.
class Recorder final : public dd::KeySink {
 public:
  void Key(std::string_view text) override {
    if (text.size() == 1 ? text[0] == '\0'
                         : text.size() != 2 || text[0] != '\0' ||
                               !KnownScanCode(static_cast<unsigned char>(text[1]))) {
      Broken("a key \"" + Printable(text) + "\" that is neither a character nor a scan code");
    }
    log += 'K';
    log += text;
    keys.emplace_back(text);
  }
  void HotkeyPressed(dd::Hotkey key) override {
    log += key == dd::Hotkey::F1 ? "H1" : "H10";
    keys.emplace_back();  // stands for the hotkey in `keys`
  }
  // A pause after `fed`, the bytes since the last one: only the ESCs it ends with can still
  // become keys, two at most (one, and one that might have started a sequence after Alt).
  void Pause(dd::KeyDecoder& decoder, std::string_view fed) {
    const bool pending = decoder.Pending();
    log += pending ? "T+" : "T-";
    if (!pending) return;
    keys.clear();
    decoder.Timeout(*this);
    if (decoder.Pending()) Broken("still pending after Timeout()");
    std::size_t escapes = 0;
    while (escapes < fed.size() && fed[fed.size() - 1 - escapes] == '\x1b') ++escapes;
    // Alt+[ and Alt+O send what starts a sequence: once nothing follows, they are those keys.
    std::string alt;
    if (fed.size() >= 2 && fed[fed.size() - 2] == '\x1b') {
      if (fed.back() == '[') alt = std::string(1, '\0') + '\x1a';
      if (fed.back() == 'O') alt = std::string(1, '\0') + '\x18';
    }
    std::size_t escKeys = 0;
    std::size_t altKeys = 0;
    for (const std::string& key : keys) {
      if (key == dd::KEY_ESC) {
        ++escKeys;
      } else if (!alt.empty() && key == alt) {
        ++altKeys;
      } else {
        Broken("Timeout() after \"" + Printable(fed) + "\" delivered \"" + Printable(key) + "\"");
      }
    }
    if (escKeys > std::min<std::size_t>(escapes, 2) || altKeys > 1) {
      Broken("Timeout() after \"" + Printable(fed) + "\" delivered " + std::to_string(escKeys) +
             " ESC keys and " + std::to_string(altKeys) + " Alt keys");
    }
  }

  std::string log;
  std::vector<std::string> keys;  // since the caller last cleared it; empty for a hotkey
};

// Whether a key delivered while feeding byte `b` can come from it, `inEscape` telling whether
// an escape sequence had begun before it.
bool Deliverable(const std::string& key, unsigned char b, bool inEscape) {
  if (key.empty()) return inEscape && IsPrintable(b);  // a hotkey
  if (key.size() == 2) return inEscape && b < 0x80;    // a scan code, or Alt with any ASCII key
  const auto k = static_cast<unsigned char>(key[0]);
  if (k == ESC) return inEscape;
  if (k == '\r') return b == '\r' || b == '\n' || (inEscape && b == 'M');
  if (k == '\b') return b == 8 || b == 127;
  if (k == '\t') return b == '\t' || (inEscape && b == 'Z');
  if (k == 0xFE) return b >= 0x80 && b <= 0xBF;  // the last byte of a non-ASCII character
  if (KeypadCharacter(k) && inEscape) return KeypadFinal(b);
  if (k == '\n' || k >= 0x7F) return false;
  if (k == ' ' && inEscape) return b == ' ';  // Alt+Space
  return k == b && (!inEscape || b < 0x20);   // a control byte cuts a sequence and is typed
}

struct Piece {
  std::size_t start;
  std::size_t length;
  bool pauseAfter;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const dd::DecoderOptions options{.family = static_cast<dd::TerminalFamily>(data[0] % 3)};
  const std::size_t controls = std::min<std::size_t>(data[1] & 0x1F, size - 2);
  const std::uint8_t* control = data + 2;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2 + controls),
                               size - 2 - controls);

  // Piece bytes that all give length 0 would never get through the bytes: then each is 1.
  bool anyLength = false;
  for (std::size_t i = 0; i < controls; ++i) anyLength = anyLength || (control[i] & 0x0F) != 0;
  std::vector<Piece> pieces;
  if (controls == 0) {
    pieces.push_back({0, bytes.size(), false});
  } else {
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); i = (i + 1) % controls) {
      const std::size_t length = anyLength ? (control[i] & 0x0F) : 1;
      const std::size_t cut = std::min(length, bytes.size() - at);
      pieces.push_back({at, cut, (control[i] & 0x80) != 0});
      at += cut;
    }
  }

  // In the pieces.
  Recorder split;
  {
    dd::KeyDecoder decoder(options);
    std::size_t paused = 0;
    for (const Piece& p : pieces) {
      decoder.Feed(bytes.substr(p.start, p.length), split);
      if (p.pauseAfter) {
        split.Pause(decoder, bytes.substr(paused, p.start + p.length - paused));
        paused = p.start + p.length;
      }
    }
    split.Pause(decoder, bytes.substr(paused));
  }

  // In one piece from pause to pause.
  Recorder whole;
  {
    dd::KeyDecoder decoder(options);
    std::size_t from = 0;
    for (const Piece& p : pieces) {
      if (!p.pauseAfter) continue;
      const std::string_view segment = bytes.substr(from, p.start + p.length - from);
      decoder.Feed(segment, whole);
      whole.Pause(decoder, segment);
      from = p.start + p.length;
    }
    decoder.Feed(bytes.substr(from), whole);
    whole.Pause(decoder, bytes.substr(from));
  }

  // One byte at a time, each key checked against the byte that brought it.
  Recorder single;
  {
    dd::KeyDecoder decoder(options);
    bool inEscape = false;
    std::size_t paused = 0;
    for (const Piece& p : pieces) {
      for (std::size_t i = p.start; i < p.start + p.length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        single.keys.clear();
        decoder.Feed(bytes.substr(i, 1), single);
        for (const std::string& key : single.keys) {
          if (!Deliverable(key, b, inEscape)) {
            Broken((key.empty() ? std::string("a hotkey") : "\"" + Printable(key) + "\"") +
                   " came out of byte " + std::to_string(i) + " (" + Printable(bytes.substr(i, 1)) +
                   ")" + (inEscape ? " inside an escape sequence" : "") + " of \"" +
                   Printable(bytes) + "\"");
          }
        }
        if (b == ESC) {
          inEscape = true;
        } else if (!IsPrintable(b)) {
          inEscape = false;  // it cut the sequence short, or a report took it
        }
        if (!decoder.Pending()) inEscape = false;
      }
      if (p.pauseAfter) {
        single.Pause(decoder, bytes.substr(paused, p.start + p.length - paused));
        paused = p.start + p.length;
        inEscape = false;
      }
    }
    single.Pause(decoder, bytes.substr(paused));
  }

  if (split.log != whole.log || single.log != whole.log) {
    Broken("\"" + Printable(bytes) + "\" decodes differently by the split:\n  in pieces:   " +
           Printable(split.log) + "\n  whole:       " + Printable(whole.log) +
           "\n  byte a time: " + Printable(single.log));
  }
  return 0;
}
