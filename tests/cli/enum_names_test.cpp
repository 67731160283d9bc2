// The small enums the tests compare print by name: a failing EXPECT_EQ says "Odds", not
// "1-byte object <02>".
#include <gtest/gtest.h>

#include <string>

#include "cli/options.hpp"
#include "coach/pane.hpp"
#include "game/steps.hpp"
#include "logline/line.hpp"
#include "screen/console.hpp"
#include "sim/strategy.hpp"
#include "support/scenario.hpp"
#include "support/table.hpp"

namespace dd {
namespace {

TEST(EnumNames, EveryComparedEnumPrintsByName) {
  using ::testing::PrintToString;
  EXPECT_EQ(PrintToString(Mode::Odds), "Odds");
  EXPECT_EQ(PrintToString(Mode::Version), "Version");
  EXPECT_EQ(PrintToString(sim::Strategy::Coach), "coach");
  EXPECT_EQ(PrintToString(coach::Asking::NextRound), "NextRound");
  EXPECT_EQ(PrintToString(CursorShape::Block), "Block");
  EXPECT_EQ(PrintToString(CursorShape::Line), "Line");
  EXPECT_EQ(PrintToString(LoggedPlay::Double), "Double");
  EXPECT_EQ(PrintToString(LoggedOutcome::FiveCards), "FiveCards");
  EXPECT_EQ(PrintToString(LoggedOutcome::None), "None");
  EXPECT_EQ(PrintToString(Step::PromptAction), "PromptAction");
  EXPECT_EQ(PrintToString(test::Ended::RoundsDone), "RoundsDone");
  // The prompt's answer as the hand log and the tests name it, capitalised from the one table.
  EXPECT_EQ(PrintToString(PlayerAction::Stand), "Stand");
  EXPECT_EQ(PrintToString(PlayerAction::Double), "Double");
}

}  // namespace
}  // namespace dd
