/*
 * Covers how amounts are laid out in fixed-width money fields, and how the table frame is drawn
 * and its inside cleared. FormatMoney's text is turned into UTF-8 before it is compared, so the
 * expected strings can show the pound sign. The frame tests inspect a Console's cells against a
 * golden file or a second console holding only the frame.
 */
#include "screen/layout.hpp"

#include <gtest/gtest.h>

#include "screen/console.hpp"
#include "support/screen.hpp"

namespace dd {
namespace {

using test::Utf8;

TEST(FormatMoney, RendersEveryPatternByItsFieldRules) {
  struct Case {
    std::string_view pattern;
    double value;
    std::string expected;  // UTF-8
  };
  // Rounding to whole pounds comes before grouping and fitting: 999.5 becomes 1,000, five
  // characters, so seven stars fill the twelve-cell field. An amount too wide for its field pushes
  // the line longer and gets a "%" in front, instead of losing digits.
  const Case cases[] = {
      {AHEAD_PATTERN, 1234.5, "YOU'RE AHEAD £*******1,235"},
      {AHEAD_PATTERN, 0.5, "YOU'RE AHEAD £***********1"},
      {AHEAD_PATTERN, 999.5, "YOU'RE AHEAD £*******1,000"},
      {AHEAD_PATTERN, 2.5, "YOU'RE AHEAD £***********3"},  // half up, not half even
      {AHEAD_PATTERN, 0.4, "YOU'RE AHEAD £***********0"},
      {AHEAD_PATTERN, 1500000000, "YOU'RE AHEAD £%1,500,000,000"},
      {AHEAD_PATTERN, 999999999999.0, "YOU'RE AHEAD £%999,999,999,999"},  // 4 over: still digits
      {AHEAD_PATTERN, 1e12, "YOU'RE AHEAD £%1E+12"},                      // 5 over: exponent
      {AHEAD_PATTERN, 123456789, "YOU'RE AHEAD £*123,456,789"},           // fits exactly less one
      {AHEAD_PATTERN, 12345678901.0, "YOU'RE AHEAD £%12,345,678,901"},
      {LOST_PATTERN, 250, "YOU'VE LOST £**********250"},
      {LOST_PATTERN, 1234567890, "YOU'VE LOST £1,234,567,890"},  // exactly fills: no fill
      {HOUSE_LIMIT_PATTERN, 100000, "HOUSE LIMIT IS £100,000"},
      {INSURANCE_WON_PATTERN, 2.5, "YOU WIN £      3 ON INSURANCE"},
      {INSURANCE_WON_PATTERN, 50000, "YOU WIN £ 50,000 ON INSURANCE"},
      {INSURANCE_LOST_PATTERN, 0.5, "YOU LOST £      1 ON INSURANCE"},
      {INSURANCE_LOST_PATTERN, 1234567, "YOU LOST £%1,234,567 ON INSURANCE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Utf8(FormatMoney(c.pattern, c.value)), c.expected) << c.value;
  }
}

TEST(FormatMoney, BalanceLinesAreExactly26CellsWhileTheyFit) {
  // 999999999.4 rounds down to 999,999,999, eleven characters; from 999999999.5 it would be
  // thirteen, one more than the AHEAD field holds.
  for (double v : {0.5, 7.0, 99999.0, 123456789.0, 999999999.4}) {
    SCOPED_TRACE(std::to_string(v));
    EXPECT_EQ(FormatMoney(AHEAD_PATTERN, v).size(), 26u) << v;
    EXPECT_EQ(FormatMoney(LOST_PATTERN, v).size(), 26u) << v;
  }
}

TEST(Frame, DrawsTheTableFrameAndLeavesYellowAtHome) {
  Console con;
  // Green first, so that the yellow found below can only have come from DrawFrame.
  con.SetColor(GREEN, BLACK);
  con.ClearScreen();
  DrawFrame(con);
  EXPECT_TRUE(test::MatchesGolden(con, "frame.txt"));
  EXPECT_EQ(con.Attr(1, 1), 0x0E);
  EXPECT_EQ(con.Attr(12, 53), 0x0E);
  EXPECT_EQ(con.Attr(12, 30), 0x0E) << "the table's spaces are written by the frame too";
  EXPECT_EQ(con.CurrentAttr(), 0x0E);
  EXPECT_EQ(con.CursorRow(), 1);
  EXPECT_EQ(con.CursorCol(), 1);
}

TEST(Frame, ClearTableLeavesColumnTwoAndTheFrameAlone) {
  Console con;
  DrawFrame(con);
  con.SetColor(GREEN, BLACK);
  for (int row = 2; row <= 24; ++row) {
    con.MoveCursor(row, 2);
    // 51 characters from column 2 end at column 52, so column 53 must still match the frame.
    con.Write(std::string(51, 'x'));
  }
  Console framed;
  DrawFrame(framed);
  ClearTable(con);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const bool table = row >= 2 && row <= 24 && col >= 3 && col <= 52;
      if (table) {
        ASSERT_EQ(con.At(row, col).ch, ' ') << row << "," << col;
      } else if (col == 2 && row >= 2 && row <= 24) {
        ASSERT_EQ(con.At(row, col).ch, 'x') << row;
      } else {
        ASSERT_EQ(con.At(row, col), framed.At(row, col)) << row << "," << col;
      }
    }
  }
}

}  // namespace
}  // namespace dd
