// The hand log: one line per settled round, appended, in the documented fields.
#include "log/handlog.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/errors.hpp"
#include "support/cards.hpp"
#include "support/scenario.hpp"

namespace dd {
namespace {

using namespace test;

TEST(HandLog, OneLinePerRoundWithCardsDecisionsOutcomesAndBalance) {
  Scenario s;
  const std::string path = s.dir.File("hands.log");
  WriteFile(path, "an earlier run\n");
  HandLog log(path);
  s.game.observer = &log;
  // A natural against a 9 up: paid 3 to 2.
  s.Dealing({S(9), H(7), S(A), D(K)});
  // A pair of eights against a 6: split; the first hand doubles on 11 and draws a king, the
  // second stands on 17; the dealer draws to 26.
  s.Dealing({C(6), D(10), S(8), H(8), D(3), S(K), C(9), H(10)});
  // Insurance against an ace that has no ten under it; 17 loses to the dealer's soft 18.
  s.Dealing({C(A), S(5), S(10), D(7), H(2)});
  s.Keys({"10\r", "10\r", "S", "D", "\r", "10\r", "y", "\r"});
  ASSERT_EQ(s.PlayRounds(3), Ended::RoundsDone);
  EXPECT_EQ(ReadFile(path),
            "an earlier run\n"
            "round=1 wager=10 main=AS,KD main-play=- dealer=9S,7H main-result=natural:+15 "
            "balance=15\n"
            "round=2 wager=10 main=8S,3D,KS main-play=split,double split=8H,9C split-play=stand "
            "dealer=6C,TD,TH main-result=win:+20 split-result=win:+10 balance=45\n"
            "round=3 wager=10 main=TS,7D main-play=stand dealer=AC,5S,2H insurance=lost:-5 "
            "main-result=loss:-10 balance=30\n");
}

TEST(HandLog, HalfPoundsAndADealerNatural) {
  Scenario s;
  const std::string path = s.dir.File("hands.log");
  HandLog log(path);
  s.game.observer = &log;
  // A wager of 3 with insurance won against a dealer natural: +3, then the hand's -3; then a
  // natural paid 4.5.
  s.Dealing({H(A), C(Q), D(9), S(9), C(5), S(2), D(A), D(K)});
  s.Keys({"3\r", "Y", "3\r"});
  ASSERT_EQ(s.PlayRounds(2), Ended::RoundsDone);
  EXPECT_EQ(ReadFile(path),
            "round=1 wager=3 main=9D,9S main-play=- dealer=AH,QC insurance=won:+3 "
            "main-result=loss:-3 balance=0\n"
            "round=2 wager=3 main=AD,KD main-play=- dealer=5C,2S main-result=natural:+4.5 "
            "balance=4.5\n");
}

TEST(HandLog, AFileThatCannotBeOpenedIsNamedWithTheReason) {
  try {
    HandLog log("/nonexistent-dir/hands.log");
    FAIL() << "opened";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(),
                 "cannot open the hand log /nonexistent-dir/hands.log: No such file or directory");
  }
}

}  // namespace
}  // namespace dd
