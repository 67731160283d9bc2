#include "game/wager.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/cues.hpp"
#include "support/scenario.hpp"
#include "support/screen.hpp"

namespace dd {
namespace {

using test::Extended;
using test::Scenario;

// The wager editor at the first prompt: types keys, then the script runs out mid-entry.
struct Entry {
  Scenario s;
  std::size_t promptCue = 0;  // the prompt tone: the cues from here on belong to the entry
  explicit Entry(const std::vector<std::string>& keys, bool f10First = false) {
    if (f10First) s.terminal.HotkeyWhenWaiting(Hotkey::F10);
    for (const auto& k : keys) s.terminal.TypeKey(k);
    s.terminal.onPresent = [this](const Console& c) {
      if (promptCue == 0 && c.Text(22, 55, 5) == "WAGER") promptCue = s.speaker.cues.size() - 1;
    };
    s.Run();
  }
  [[nodiscard]] std::string Field() const { return s.Now(22, 62, 18); }
  [[nodiscard]] int Bells() const { return Count(0); }
  [[nodiscard]] int Count(double hz) const {
    const auto from = s.speaker.cues.begin() + static_cast<std::ptrdiff_t>(promptCue);
    return static_cast<int>(
        std::count_if(from, s.speaker.cues.end(), [hz](const test::Cue& c) { return c.hz == hz; }));
  }
};

std::vector<std::string> Chars(std::string_view text) {
  std::vector<std::string> out;
  for (char c : text) out.emplace_back(1, c);
  return out;
}

TEST(ReadWager, EchoesDigitsAndShowsTheBlockCursorAfterThem) {
  Entry e(Chars("250"));
  EXPECT_EQ(e.Field(), "250               ");
  EXPECT_TRUE(e.s.game.console.CursorVisible());
  EXPECT_EQ(e.s.game.console.Shape(), CursorShape::Block);
  EXPECT_EQ(e.s.game.console.CursorRow(), 22);
  EXPECT_EQ(e.s.game.console.CursorCol(), 65);
}

TEST(ReadWager, RefusesAnythingButDigitsAndALeadingMinusWithABell) {
  struct Case {
    std::vector<std::string> keys;
    std::string field;
    int bells;
  };
  const Case cases[] = {
      {{"-", "5"}, "-5", 0},
      {{"5", "-"}, "5", 1},
      {{"-", "-"}, "-", 1},
      {{"-", "\b", "-"}, "-", 0},  // taken back, then first again
      {{"a", "H", " ", "+", ".", "1"}, "1", 5},
      {{Extended(71), Extended(72), Extended(60), "7"}, "7", 3},  // Home, up, F2
      {{"\xFE", "\t", "3"}, "3", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("field " + c.field);
    Entry e(c.keys);
    EXPECT_EQ(e.Field().substr(0, c.field.size()), c.field);
    EXPECT_EQ(e.Field().substr(c.field.size()), std::string(18 - c.field.size(), ' '));
    EXPECT_EQ(e.Bells(), c.bells) << c.field;
  }
}

TEST(ReadWager, TakesASeventeenthCharacterAndRefusesTheEighteenth) {
  Entry e(Chars("123456789012345678"));
  EXPECT_EQ(e.Field(), "12345678901234567 ");
  EXPECT_EQ(e.Bells(), 1);
  EXPECT_EQ(e.s.game.console.CursorCol(), 79);
}

TEST(ReadWager, TakeBackErasesWithATone_AndIsSilentOnAnEmptyField) {
  Entry e({"1", "2", "\b", Extended(75), "\b"});
  EXPECT_EQ(e.Field(), std::string(18, ' '));
  // The prompt tone plus one tone per real take-back.
  EXPECT_EQ(e.Count(HIGH_HZ), 1 + 2);
}

TEST(ReadWager, DigitsAboveTheHouseLimitAreEchoedRedAndStayRedAfterATakeBack) {
  struct Case {
    std::string typed;
    std::string colours;  // g green, r red, per typed character
  };
  for (const Case& c : {Case{"100001", "gggggr"}, Case{"0100000", "ggggggg"},
                        Case{"-999999", "ggggggg"}, Case{"2000000", "gggggrr"}}) {
    SCOPED_TRACE("typed " + c.typed);
    Entry e(Chars(c.typed));
    std::string seen;
    for (std::size_t i = 0; i < c.typed.size(); ++i) {
      const auto attr = e.s.game.console.Attr(22, 62 + static_cast<int>(i));
      seen += attr == 0x0C ? 'r' : attr == 0x02 ? 'g' : '?';
    }
    EXPECT_EQ(seen, c.colours) << c.typed;
  }
  Entry back(Chars("2000000\b"));
  EXPECT_EQ(back.s.game.console.Attr(22, 67), 0x0C) << "the digits left keep the colour they had";
  EXPECT_EQ(back.s.Now(22, 62, 7), "200000 ");
}

TEST(ReadWager, WithTheSoundOffRefusalsAndTakeBacksAreSilent) {
  Entry e({"1", "x", "\b"}, /*f10First=*/true);
  EXPECT_EQ(e.s.game.state.soundOn, 0);
  EXPECT_EQ(e.Bells(), 0);
  EXPECT_EQ(e.Count(HIGH_HZ), 1) << "only the prompt tone, before F10";
  EXPECT_EQ(e.Field(), std::string(18, ' '));
}

TEST(ReadWager, APasteOfThousandsOfCharactersLeavesAtMostSeventeen) {
  Scenario s;
  // All of it arrives at once while the prompt waits.
  for (int i = 0; i < 5000; ++i) s.terminal.KeyAt(s.clock.now + 600, std::string(1, '0' + i % 10));
  s.Run();
  const std::string field = s.Now(22, 62, 18);
  const auto digits = field.find_first_not_of("0123456789");
  EXPECT_GT(digits, 0u);
  EXPECT_LE(digits, 17u);
  EXPECT_EQ(field.substr(digits), std::string(18 - digits, ' '));
  EXPECT_EQ(s.game.state.roundNumber, 1u) << "nothing else happened";
}

// What a terminal sends for a key with Alt, Ctrl or Shift, through the decoder, after "12":
// only BACKSPACE and the left arrow (Shift+Left is the left arrow) take a character back; a key
// that types no character (Alt with a letter or a digit, Alt+BACKSPACE, Ctrl+Left, Alt+Left) is
// refused with the bell, as any key without a character is.
TEST(ReadWager, AltAndCtrlKeysRingTheBellAndOnlyTheLeftArrowAndBackspaceTakeBack) {
  struct Case {
    const char* key;
    std::string bytes;
    std::string field;
    int bells;
  };
  const Case cases[] = {
      {"Alt+H (ESC h)", "\x1bh", "12", 1},
      {"Alt+1 (ESC 1)",
       "\x1b"
       "1",
       "12", 1},
      {"Alt+Shift+O (ESC O, nothing after it)", "\x1bO", "12", 1},
      {"Alt+BACKSPACE (ESC DEL)", "\x1b\x7f", "12", 1},
      {"Alt+BACKSPACE (ESC BS)", "\x1b\b", "12", 1},
      {"Ctrl+Left (xterm, VTE, tmux)", "\x1b[1;5D", "12", 1},
      {"Alt+Left (xterm, VTE, tmux)", "\x1b[1;3D", "12", 1},
      {"Ctrl+Left (rxvt)", "\x1bOd", "12", 1},
      {"Alt+Left (rxvt)", "\x1b\x1b[D", "12", 1},
      {"Alt+H (xterm's eighth bit)", "\xC3\xA8", "12", 1},
      {"Left", "\x1b[D", "1", 0},
      {"Shift+Left (xterm, VTE, tmux)", "\x1b[1;2D", "1", 0},
      {"Shift+Left (rxvt)", "\x1b[d", "1", 0},
      {"BACKSPACE", "\x7f", "1", 0},
      {"Ctrl+BACKSPACE, which is Ctrl+H", "\b", "1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::vector<std::string> keys = {"1", "2"};
    for (const std::string& k : test::DecodedKeys(c.bytes)) keys.push_back(k);
    Entry e(keys);
    EXPECT_EQ(e.Field(), c.field + std::string(18 - c.field.size(), ' '));
    EXPECT_EQ(e.Bells(), c.bells);
    EXPECT_EQ(e.Count(HIGH_HZ), 1 + (c.field.size() == 1 ? 1 : 0)) << "the prompt, a take-back";
  }
}

// Keys arriving together while the prompt waits, as keys typed faster than the game takes
// them do: up to 15 (the PC's keyboard buffer) are each served; of a longer burst the first 15.
TEST(ReadWager, ABurstOfUpToFifteenKeysIsServedWhole) {
  struct Case {
    const char* name;
    std::string before;  // typed one at a time first
    std::string burst;   // then all at once
    std::string field;
    int bells;
    int takeBacks;
  };
  const std::string seventeen = "12345678901234567";
  const Case cases[] = {
      {"12 refused keys", "", std::string(12, 'x'), "", 12, 0},
      {"15 refused keys", "", std::string(15, 'x'), "", 15, 0},
      {"20 refused keys: the first 15", "", std::string(20, 'x'), "", 15, 0},
      {"12 digits", "", "123456789012", "123456789012", 0, 0},
      {"15 digits", "", "123456789012345", "123456789012345", 0, 0},
      {"20 digits: the first 15", "", "12345678901234567890", "123456789012345", 0, 0},
      {"a wager of 14 characters and RETURN", "", "00000000001000\r", "", 0, 0},
      {"12 take-backs", seventeen, std::string(12, '\b'), "12345", 0, 12},
      {"15 take-backs", seventeen, std::string(15, '\b'), "12", 0, 15},
      {"20 take-backs: the first 15", seventeen, std::string(20, '\b'), "12", 0, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    // The cues of the entry: from the prompt's tone to the placed wager's deal.
    std::size_t promptCue = 0;
    std::size_t dealCue = SIZE_MAX;
    s.terminal.onPresent = [&](const Console& con) {
      if (promptCue == 0 && con.Text(22, 55, 5) == "WAGER") promptCue = s.speaker.cues.size();
      if (dealCue == SIZE_MAX && s.game.state.wager != 0) dealCue = s.speaker.cues.size();
    };
    // Long after the start-up, while the first prompt waits.
    double at = s.clock.now + 600;
    for (const char k : c.before) s.terminal.KeyAt(at += 1, std::string(1, k));
    at += 1;
    for (const char k : c.burst) s.terminal.KeyAt(at, std::string(1, k));
    s.Run();
    ASSERT_NE(promptCue, 0u);
    int bells = 0;
    int tones = 0;
    for (std::size_t i = promptCue; i < std::min(dealCue, s.speaker.cues.size()); ++i) {
      bells += s.speaker.cues[i].hz == 0;
      tones += s.speaker.cues[i].hz == HIGH_HZ;
    }
    EXPECT_EQ(bells, c.bells);
    EXPECT_EQ(tones, c.takeBacks);
    if (c.burst.back() == '\r') {
      EXPECT_EQ(s.game.state.wager, 1000) << "the whole wager was placed";
    } else {
      EXPECT_EQ(s.Now(22, 62, 18), c.field + std::string(18 - c.field.size(), ' '));
    }
  }
}

TEST(ReadWager, AfterAFloodOfKeysEscStillLeaves) {
  Scenario s;
  const double at = s.clock.now + 600;
  for (int i = 0; i < 5000; ++i) s.terminal.KeyAt(at, i % 2 ? "x" : "7");
  s.terminal.KeyAt(at + 1, "\x1b");
  EXPECT_EQ(s.Run(), test::Ended::Exited);
  EXPECT_TRUE(s.Saw(22, 62, "77777777 ")) << "the first 15 keys of the flood were served";
}

}  // namespace
}  // namespace dd
