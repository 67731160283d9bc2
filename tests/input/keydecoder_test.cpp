#include "input/keydecoder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace dd {
namespace {

using namespace std::string_literals;

// A key text made readable: NUL as \0, control and non-ASCII bytes in hex.
std::string Show(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) {
      shown += "\\0";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\b') {
      shown += "\\b";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (byte > 0x20 && byte < 0x7F && c != '\\') {
      shown += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      shown += hex;
    }
  }
  return shown;
}

struct Recorder final : KeySink {
  std::vector<std::string> texts;  // the raw key texts
  std::string log;                 // everything, in order: "key:\0K hot:F1"
  void Key(std::string_view text) override {
    texts.emplace_back(text);
    Add("key:" + Show(text));
  }
  void HotkeyPressed(Hotkey key) override { Add(key == Hotkey::F1 ? "hot:F1" : "hot:F10"); }
  void Add(const std::string& event) { log += (log.empty() ? "" : " ") + event; }
};

// What the recorder logs for a key with no character: NUL and the PC's code.
std::string K(int code) {
  return "key:" + Show(std::string(1, '\0') + static_cast<char>(code));
}
std::string Ks(std::initializer_list<int> codes) {
  std::string log;
  for (const int code : codes) log += (log.empty() ? "" : " ") + K(code);
  return log;
}
// Each key with ESC before it, as a terminal sends Alt with the key.
std::string EscBefore(std::string_view keys) {
  std::string bytes;
  for (const char c : keys) bytes += "\x1b"s + c;
  return bytes;
}

struct Case {
  std::string bytes;
  std::string expected;
  bool timeout = false;  // the bytes leave a sequence open, which the timeout then ends
  TerminalFamily family = TerminalFamily::Other;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // F1, xterm / VTE / Konsole / tmux, with and without modifiers
      {"\x1bOP", "hot:F1"},
      {"\x1b[1;2P", "hot:F1"},
      {"\x1b[1;5P", "hot:F1"},
      {"\x1b[1;16P", "hot:F1"},
      {"\x1b[11~", "hot:F1"},
      {"\x1b[11;3~", "hot:F1"},
      {"\x1bO2P", "hot:F1"},
      {"\x1bO5P", "hot:F1"},
      {"\x1b[P", "hot:F1"},
      // F10
      {"\x1b[21~", "hot:F10"},
      {"\x1b[21;2~", "hot:F10"},
      {"\x1b[21;8~", "hot:F10"},
      // Alt sent as a leading ESC
      {"\x1b\x1bOP", "hot:F1"},
      {"\x1b\x1b[21~", "hot:F10"},
      {"\x1b\x1b[[A", "hot:F1"},
      {"\x1b\x1b[1;3D", K(155)},  // Alt+Left, with Alt told twice
      // rxvt: ^ Ctrl, $ Shift, @ Ctrl+Shift; Shift+F10 as F20
      {"\x1b[11^", "hot:F1"},
      {"\x1b[11$", "hot:F1"},
      {"\x1b[11@", "hot:F1"},
      {"\x1b[21^", "hot:F10"},
      {"\x1b[21$", "hot:F10"},
      {"\x1b[21@", "hot:F10"},
      {"\x1b[34~", "hot:F10"},
      {"\x1b[34^", "hot:F10"},
      {"\x1b[34$", "hot:F10"},
      {"\x1b[34@", "hot:F10"},
      // rxvt: F11 and Shift+F1 both send ESC [ 23 ~, Shift+F11 ESC [ 23 $; F1 is ESC [ 11 ~
      {"\x1b[23~", "key:\\0\\x85", false, TerminalFamily::Rxvt},
      {"\x1b[23$", "key:\\0\\x85", false, TerminalFamily::Rxvt},
      {"\x1b[23^\x1b[23@", "key:\\0\\x85 key:\\0\\x85", false, TerminalFamily::Rxvt},
      {"\x1b[34~", "hot:F10", false, TerminalFamily::Rxvt},
      // Linux console: ESC [ [ A..E for F1..F5, Shift+F1 as F11, Shift+F10 as F20
      {"\x1b[[A", "hot:F1"},
      {"\x1b[[B", "key:\\0<"},
      {"\x1b[[E", "key:\\0?"},
      {"\x1b[23~", "hot:F1", false, TerminalFamily::LinuxConsole},
      {"\x1b[34~", "hot:F10", false, TerminalFamily::LinuxConsole},
      {"\x1b[23~", "key:\\0\\x85"},
      {"\x1b[24~", "key:\\0\\x86"},
      // arrows, plain and modified
      {"\x1b[A", "key:\\0H"},
      {"\x1bOB", "key:\\0P"},
      {"\x1b[1;5C", K(116)},
      {"\x1bO5D", K(115)},
      {"\x1b[a", "key:\\0H"},
      {"\x1bOd", K(115)},
      // Home, End, Insert, Delete, PgUp, PgDn
      {"\x1b[H\x1bOH\x1b[1~\x1b[7~", "key:\\0G key:\\0G key:\\0G key:\\0G"},
      {"\x1b[F\x1bOF\x1b[4~\x1b[8$", "key:\\0O key:\\0O key:\\0O key:\\0O"},
      {"\x1b[2~\x1b[3;5~\x1b[5~\x1b[6~", "key:\\0R " + K(147) + " key:\\0I key:\\0Q"},
      // F2..F9 are scan codes 60..67
      {"\x1bOQ\x1b[1;2S\x1b[12~\x1b[15~", "key:\\0< key:\\0> key:\\0< key:\\0?"},
      {"\x1b[17~\x1b[20~\x1b[[C\x1b[33~", "key:\\0@ key:\\0C key:\\0= key:\\0C"},
      // RETURN, BACKSPACE, TAB and the rest of the plain keys
      {"\r\n\x1bOM", "key:\\r key:\\r key:\\r"},
      {"\x08\x7f", "key:\\b key:\\b"},
      {"\t\x1b[Z", "key:\\t key:\\t"},
      {"aZ0 ~", "key:a key:Z key:0 key:\\x20 key:~"},
      {"\x1bOp\x1bOk", "key:0 key:+"},
      {"\x03\x1a", "key:\\x03 key:\\x1a"},
      {"\0"s, ""},
      {"a\0b"s, "key:a key:b"},
      // ESC alone, ESC ESC, ESC as Alt
      {"\x1b", "key:\\x1b", true},
      {"\x1b\x1b", "key:\\x1b key:\\x1b", true},
      {"\x1b\x1b\x1b[A", "key:\\x1b " + K(152)},
      {"\x1b\x1b"s + "a", "key:\\x1b " + K(30)},
      {"\x1b"s + "a\x1b\r", K(30) + " " + K(28)},
      // truncated sequences: nothing
      {"\x1b[1;5", "", true},
      {"\x1b[21", "", true},
      {"\x1b[[", "", true},
      {"\x1b[M #", "", true},
      {"\x1b\x1b[", "", true},
      // cut short by a byte no sequence has: the sequence goes, the byte stays
      {"\x1b[12\r", "key:\\r"},
      {"\x1b[1\x1b[A", "key:\\0H"},
      {"\x1bO\x08", "key:\\b"},
      // unknown sequences, swallowed whole
      {"\x1b[99z", ""},
      {"\x1b[?1;2c", ""},
      {"\x1b[<0;10;5M", ""},
      {"\x1b[M#$%x", "key:x"},
      {"\x1bOz\x1bO x", "key:x"},
      {"\x1b[1;5:3P", ""},
      {"\x1b[200~hi\x1b[201~", "key:h key:i"},
      {"\x1b[" + std::string(100, '1') + "Ax", "key:x"},
      {"\x1b[" + std::string(100, ';') + "~q", "key:q"},
      {"\x1bO" + std::string(100, '2') + "Pq", "key:q"},
      // UTF-8: one key per character, nothing for what is not valid
      {"\xC3\xA9", "key:\\xfe"},
      {"\xE2\x82\xAC", "key:\\xfe"},
      {"\xF0\x9F\x98\x80", "key:\\xfe"},
      {"\x80\xBF\xFF\xFE", ""},
      {"\xC0\x80", ""},
      {"\xED\xA0\x80", ""},
      {"\xF4\x90\x80\x80", ""},
      {"\xE2\x82"s + "a", "key:a"},
      {"\xF0\x9F\x98", "", true},
      {"\x1b\xC3\xA9x", "key:\\xfe key:x"},  // Alt with it: the character, no PC code
      // Ctrl and Alt with the cursor keys, as xterm, VTE, Konsole, kitty, alacritty, st, tmux
      // and screen send them: the PC's codes, so that only the left arrow and Shift+Left take
      // a wager character back
      {"\x1b[1;5D", K(115)},      // Ctrl+Left
      {"\x1b[1;3D", K(155)},      // Alt+Left
      {"\x1b[1;2D", "key:\\0K"},  // Shift+Left: the left arrow
      {"\x1b[1;6D", K(115)},      // Ctrl+Shift+Left
      {"\x1b[1;7D", K(155)},      // Ctrl+Alt+Left: Alt wins, as on the PC
      {"\x1b[1;9D", K(155)},      // Meta+Left, as Alt
      {"\x1bOD\x1b[1D", "key:\\0K key:\\0K"},
      {"\x1b[1;5A\x1b[1;5B\x1b[1;5C", Ks({141, 145, 116})},
      {"\x1b[1;3A\x1b[1;3B\x1b[1;3C", Ks({152, 160, 157})},
      {"\x1b[1;5H\x1b[1;5F\x1b[1;3H\x1b[1;3F", Ks({119, 117, 151, 159})},
      {"\x1b[5;5~\x1b[6;5~\x1b[2;5~", Ks({132, 118, 146})},
      {"\x1b[5;3~\x1b[6;3~\x1b[2;3~\x1b[3;3~", Ks({153, 161, 162, 163})},
      // ... and as rxvt sends them: Shift CSI a..d, Ctrl SS3 a..d, Alt an ESC before the key
      {"\x1b[d", "key:\\0K"},  // Shift+Left
      {"\x1b\x1b[D", K(155)},  // Alt+Left
      {"\x1b\x1bOd", K(155)},  // Ctrl+Alt+Left
      {"\x1b\x1b[d", K(155)},  // Alt+Shift+Left
      {"\x1bOa\x1bOc", Ks({141, 116})},
      {"\x1b[7^\x1b[7$\x1b[7@\x1b\x1b[7~", K(119) + " key:\\0G " + K(119) + " " + K(151)},
      {"\x1b[3^\x1b\x1b[3~\x1b[5^", Ks({147, 163, 132})},
      // Alt with a character key, sent as ESC before it: the PC's code, the same with Shift
      {"\x1bh\x1bH", Ks({35, 35})},
      {EscBefore("qpalzm"), Ks({16, 25, 30, 38, 44, 50})},
      {EscBefore("190-="), Ks({120, 128, 129, 130, 131})},
      {EscBefore("!()_+"), Ks({120, 128, 129, 130, 131})},
      {EscBefore("];'`\\,./"), Ks({27, 39, 40, 41, 43, 51, 52, 53})},
      {EscBefore("{:\"~|<>?"), Ks({26, 39, 40, 41, 43, 51, 52, 53})},
      {"\x1bo", K(24)},
      {"\x1b[", K(26), true},  // Alt+[ and Alt+O: nothing followed
      {"\x1bO", K(24), true},
      {"\x1b\x7f\x1b\x08", Ks({14, 14})},  // Alt+BACKSPACE, whichever byte it sends
      {"\x1b\r\x1b\n\x1b\t", Ks({28, 28, 165})},
      {"\x1b\x01\x1b\x1a\x1b\x1c", Ks({30, 44, 43})},  // Ctrl+Alt: the Alt key
      {"\x1b \x1b\0"s, "key:\\x20"},                   // Alt+Space types its space; NUL is dropped
      // Ctrl+BACKSPACE sends the byte BACKSPACE does not, which is Ctrl+H's: a take-back
      {"\x08\x7f", "key:\\b key:\\b"},
      // xterm, unless told to send Alt as ESC, sets the character's eighth bit
      {"\xC3\xA8\xC2\xB1", "key:\\xfe key:\\xfe"},
      // a pasted run, and ESCs flooding before a key: only the last ESC goes with the key
      {"\x1b[200~1h\x1b[201~", "key:1 key:h"},
      {"\x1b\x1b\x1b\x1bh", "key:\\x1b key:\\x1b key:\\x1b " + K(35)},
  };
  return cases;
}

TEST(KeyDecoder, DecodesEveryTerminalsForms) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE("bytes " + Show(c.bytes));
    KeyDecoder decoder(DecoderOptions{c.family});
    Recorder sink;
    decoder.Feed(c.bytes, sink);
    if (c.timeout) {
      EXPECT_TRUE(decoder.Pending());
      decoder.Timeout(sink);
    }
    EXPECT_FALSE(decoder.Pending());
    EXPECT_EQ(sink.log, c.expected);
  }
}

// urxvt sends F11 as ESC [ 23 ~, which was taken for Shift+F1 there and left the game; the
// Linux console sends Shift+F1 so and has no F11 of its own. TERM is what tells them apart.
TEST(KeyDecoder, F11UnderRxvtWasTakenForShiftF1AndLeftTheGame) {
  const struct {
    std::string_view term;
    std::string f11;    // what ESC [ 23 ~ gives
    std::string plain;  // and the terminal's own F1, which is the game's there
  } cases[] = {
      {"rxvt-unicode-256color", "key:\\0\\x85", "\x1b[11~"},
      {"rxvt-unicode", "key:\\0\\x85", "\x1b[11~"},
      {"rxvt", "key:\\0\\x85", "\x1b[11~"},
      {"linux", "hot:F1", "\x1b[[A"},
      {"xterm-256color", "key:\\0\\x85", "\x1bOP"},
      {"screen.rxvt", "key:\\0\\x85", "\x1bOP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term));
    KeyDecoder decoder(DecoderOptions::ForTerm(c.term));
    Recorder sink;
    decoder.Feed("\x1b[23~", sink);
    EXPECT_EQ(sink.log, c.f11);
    Recorder f1;
    decoder.Feed(c.plain, f1);
    EXPECT_EQ(f1.log, "hot:F1");
  }
}

TEST(KeyDecoder, AnEscAloneForTheDelayIsTheEscKeyWhateverFollowsIt) {
  // The caller calls Timeout() when ESC_DELAY passed with no byte after what was fed: only
  // bytes that come together with the ESC make an Alt key or a sequence of it.
  const struct {
    std::string first;
    std::string after;  // what comes after the delay
    std::string expected;
  } cases[] = {
      {"\x1b", "h", "key:\\x1b key:h"},
      {"\x1b", "1", "key:\\x1b key:1"},
      {"\x1b", "\x7f", "key:\\x1b key:\\b"},
      {"\x1b", "[D", "key:\\x1b key:[ key:D"},
      {"\x1b\x1b", "[D", "key:\\x1b key:\\x1b key:[ key:D"},
      {"5\x1b", "5", "key:5 key:\\x1b key:5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("bytes " + Show(c.first) + ", the delay, " + Show(c.after));
    KeyDecoder decoder;
    Recorder sink;
    decoder.Feed(c.first, sink);
    ASSERT_TRUE(decoder.Pending());
    decoder.Timeout(sink);
    decoder.Feed(c.after, sink);
    EXPECT_FALSE(decoder.Pending());
    EXPECT_EQ(sink.log, c.expected);
  }
}

TEST(KeyDecoder, AnySplitOfTheStreamGivesTheSameKeys) {
  // Every case that ends on its own, one after the other: the keys must be theirs in order.
  std::string stream;
  std::string expected;
  for (const Case& c : Cases()) {
    if (c.timeout || c.family != TerminalFamily::Other) continue;
    stream += c.bytes;
    if (!c.expected.empty()) expected += (expected.empty() ? "" : " ") + c.expected;
  }
  const auto decode = [&](const std::vector<std::size_t>& cuts) {
    KeyDecoder decoder;
    Recorder sink;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
      decoder.Feed(std::string_view(stream).substr(from, cut - from), sink);
      from = cut;
    }
    decoder.Feed(std::string_view(stream).substr(from), sink);
    EXPECT_FALSE(decoder.Pending());
    return sink.log;
  };
  ASSERT_EQ(decode({}), expected);
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    ASSERT_EQ(decode({cut}), expected) << "split at " << cut;
  }
  std::mt19937 random(1234);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = random() % 4 + 1; at < stream.size(); at += random() % 6 + 1) {
      cuts.push_back(at);
    }
    ASSERT_EQ(decode(cuts), expected) << "round " << round;
  }
}

TEST(KeyDecoder, RandomBytesGiveOnlyWellFormedKeyTexts) {
  std::mt19937 random(99);
  const std::string likely = "\x1b\x1b\x1b[[O;0123456789~^$@PAM";
  KeyDecoder decoder;
  Recorder sink;
  for (int i = 0; i < 200000; ++i) {
    const auto roll = random() % 100;
    if (roll == 0) {
      decoder.Timeout(sink);
      ASSERT_FALSE(decoder.Pending());
      continue;
    }
    const char byte = roll < 50 ? likely[random() % likely.size()] : static_cast<char>(random());
    decoder.Feed(std::string_view(&byte, 1), sink);
  }
  ASSERT_FALSE(sink.texts.empty());
  for (const std::string& text : sink.texts) {
    SCOPED_TRACE("key " + Show(text));
    ASSERT_TRUE(text.size() == 1 || text.size() == 2);
    if (text.size() == 1) {
      EXPECT_NE(text[0], '\0');
    } else {
      EXPECT_EQ(text[0], '\0');
      EXPECT_NE(text[1], '\0');
    }
  }
}

TEST(KeyDecoder, NoControlSequenceLeaksTypedCharacters) {
  // Well-formed CSI sequences of every shape and length, each followed by a typed '#':
  // whatever a sequence is, it gives no printable character and leaves the '#' alone.
  // ('$' is left out of the intermediates: after a bare number it is rxvt's Shift final.)
  std::mt19937 random(7);
  KeyDecoder decoder;
  for (int i = 0; i < 5000; ++i) {
    std::string sequence = "\x1b[";
    const auto parameters = random() % 40 + 1;
    for (unsigned n = 0; n < parameters; ++n) sequence += static_cast<char>(0x30 + random() % 16);
    const auto intermediates = random() % 3;
    for (unsigned n = 0; n < intermediates; ++n) {
      char c = static_cast<char>(0x20 + random() % 16);
      sequence += c == '$' ? ' ' : c;
    }
    sequence += static_cast<char>(0x40 + random() % 63);
    SCOPED_TRACE("sequence " + Show(sequence));
    Recorder sink;
    decoder.Feed(sequence + "#", sink);
    ASSERT_FALSE(sink.texts.empty());
    EXPECT_EQ(sink.texts.back(), "#");
    for (std::size_t k = 0; k + 1 < sink.texts.size(); ++k) {
      const std::string& text = sink.texts[k];
      EXPECT_FALSE(text.size() == 1 && text[0] >= 0x20 && text[0] < 0x7F) << sink.log;
    }
    ASSERT_FALSE(decoder.Pending());
  }
}

}  // namespace
}  // namespace dd
