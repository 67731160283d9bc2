#include <gtest/gtest.h>

#include "game/cues.hpp"
#include "support/cards.hpp"
#include "support/scenario.hpp"

namespace dd {
namespace {

using namespace test;

constexpr double BELL = 0;

// The cues from the first wager prompt on (the intro's own are tested with the title).
std::vector<double> CuesAfterIntro(const Scenario& s) {
  std::vector<double> out;
  for (std::size_t i = 36; i < s.speaker.cues.size(); ++i) out.push_back(s.speaker.cues[i].hz);
  return out;
}

TEST(SoundCues, EachCueSoundsWhereTheGameAsksForIt) {
  Scenario s;
  // Dealer ace up and a seven in the hole, player 8 and 9.
  s.Dealing({S(A), S(7), H(8), H(9)}).Keys({"10\r", "n", "x", "\r"});
  ASSERT_EQ(s.PlayRounds(1), Ended::RoundsDone);
  const std::vector<double> expected = {
      HIGH_HZ,  // wager prompt
      LOW_HZ,   // the hole card's back
      HIGH_HZ,  // insurance question
      HIGH_HZ,  // action prompt
      BELL,     // "x" is no action
      HIGH_HZ,  // the prompt again
  };
  EXPECT_EQ(CuesAfterIntro(s), expected);
  for (const Cue& c : s.speaker.cues) {
    if (c.hz != BELL) {
      EXPECT_DOUBLE_EQ(c.seconds, NOTE_SECONDS);
    }
  }
}

TEST(SoundCues, NoneSoundWhileTheSoundIsOff) {
  Scenario s;
  s.terminal.HotkeyAt(s.clock.now + 0.01, Hotkey::F10);  // at the first step of the intro
  s.Dealing({S(A), S(7), H(8), H(9)}).Keys({"10\r", "n", "x", "\r", "1x\b\r"});
  s.PlayRounds(2);
  EXPECT_EQ(s.game.state.soundOn, 0);
  ASSERT_EQ(s.speaker.cues.size(), 1u) << "only the first intro step sounded";
}

TEST(SoundCues, F10BetweenTwoCuesSilencesTheSecond) {
  Scenario s;
  s.Dealing({S(5), S(7), H(8), H(9)});
  s.terminal.Type("1");
  s.terminal.HotkeyWhenWaiting(Hotkey::F10);  // after the wager prompt's tone
  s.terminal.Type("0\r\r");
  s.PlayRounds(1);
  EXPECT_EQ(CuesAfterIntro(s), std::vector<double>{HIGH_HZ});
}

}  // namespace
}  // namespace dd
