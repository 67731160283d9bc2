// The next round's value on the pane, marked approximate where the coach says it may be off
// by more than 0.001 of the wager: CP437's almost-equal sign before the figure, in both shapes.
#include <gtest/gtest.h>

#include <string>

#include "coach/pane.hpp"

namespace dd {
namespace {

// The pane's cells are CP437 bytes, as the terminal gets them.
bool Shows(const Surface& pane, std::string_view cp437) {
  for (int row = 1; row <= pane.Rows(); ++row) {
    if (pane.Row(row).find(cp437) != std::string::npos) return true;
  }
  return false;
}

TEST(CoachPaneValue, TheNextRoundsValueLateInADeckIsMarkedApproximate) {
  coach::PaneModel m;
  m.asking = coach::Asking::NextRound;
  m.round = coach::RoundValue{0.1669, 0.0713, 0.0714};
  for (const PaneRoom room : {PaneRoom::Beside, PaneRoom::Below}) {
    SCOPED_TRACE(room == PaneRoom::Beside ? "beside" : "below");
    m.roundApproximate = false;
    Surface exact = coach::PaneFor(room);
    coach::DrawPane(m, exact);
    EXPECT_TRUE(Shows(exact, "+16.7%"));
    EXPECT_FALSE(Shows(exact, "\xF7"));
    m.roundApproximate = true;
    Surface approximate = coach::PaneFor(room);
    coach::DrawPane(m, approximate);
    EXPECT_TRUE(Shows(approximate, "\xF7+16.7%"));
  }
}

}  // namespace
}  // namespace dd
