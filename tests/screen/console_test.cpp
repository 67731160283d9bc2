/*
 * Drives a fresh Console in each test and reads back its cells, attributes and cursor. A cell
 * takes the colours current when it is written, so the tests set them first. The subtle rule
 * concerns column 80: filling it moves the cursor to the next row at once, and a WriteLine
 * straight after must not move down again.
 */
#include "screen/console.hpp"

#include <gtest/gtest.h>

namespace dd {
namespace {

TEST(Console, StartsAsAFreshScreenBlanksInLightGreyOnBlack) {
  Console con;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      ASSERT_EQ(con.At(row, col), (Cell{' ', 0x07})) << row << "," << col;
    }
  }
}

TEST(Console, SetColorPacksForegroundBackgroundAndBlink) {
  struct Case {
    int fg, bg;
    std::uint8_t attr;
  };
  // A foreground of 16 or more sets the blink bit and keeps its low four bits; the background goes
  // above them. So 28 on 0 gives 0x80 + 0x0C = 0x8C, and 31 on 7 gives 0x80 + 0x70 + 0x0F = 0xFF.
  for (const Case& c : {Case{2, 0, 0x02}, Case{14, 0, 0x0E}, Case{0, 6, 0x60}, Case{9, 7, 0x79},
                        Case{28, 0, 0x8C}, Case{30, 0, 0x8E}, Case{31, 7, 0xFF}}) {
    Console con;
    con.SetColor(c.fg, c.bg);
    con.MoveCursor(5, 5);
    con.Write("x");
    EXPECT_EQ(con.ReadCellColors(5, 5), c.attr) << c.fg << " on " << c.bg;
  }
}

TEST(Console, WriteFillingColumn80WrapsToTheNextRowButRow25NeverScrolls) {
  Console con;
  con.MoveCursor(3, 78);
  con.Write("abcde");
  EXPECT_EQ(con.Text(3, 78, 3), "abc");
  EXPECT_EQ(con.Text(4, 1, 2), "de");
  EXPECT_EQ(con.CursorRow(), 4);
  EXPECT_EQ(con.CursorCol(), 3);

  con.MoveCursor(25, 79);
  con.Write("yz");
  EXPECT_EQ(con.Text(25, 79, 2), "yz");
  EXPECT_EQ(con.CursorRow(), 25);
  EXPECT_EQ(con.CursorCol(), 80);
  EXPECT_EQ(con.Text(1, 1, 3), "   ") << "nothing scrolled up";
}

TEST(Console, WriteLineEndingAtColumn80MovesDownOnlyOnce) {
  Console con;
  con.MoveCursor(2, 1);
  con.WriteLine(std::string(80, '-'));
  con.Write("next");
  EXPECT_EQ(con.Text(3, 1, 4), "next");
  // The wrap no longer counts once "next" is written, so this empty line does move down, from row
  // 3 to 4.
  con.WriteLine("");
  EXPECT_EQ(con.CursorRow(), 4);
  EXPECT_EQ(con.CursorCol(), 1);
}

TEST(Console, WriteLineMovesDownUnlessTheLastCharacterShownWrapped) {
  struct Case {
    const char* name;
    int row, col;
    std::string_view text;
    int lineRow;  // where the next line starts, always at column 1
  };
  // A wrap counts only if the last visible character caused it: trailing bells keep it, but a "c"
  // landing on row 4 cancels it, so the next line starts on row 5. On row 25 there is no row
  // below, and only the column returns to 1.
  const Case cases[] = {
      {"ends left of column 80", 3, 70, "abc", 4},
      {"fills column 80", 3, 79, "ab", 4},
      {"fills column 80, then more", 3, 79, "abc", 5},
      {"fills column 80, then bells", 3, 79, "ab\a\a", 4},
      {"a bell at column 80, then the character that fills it", 3, 80, "\aa", 4},
      {"a bell alone at column 80", 3, 80, "\a", 4},
      {"nothing written at column 80", 3, 80, "", 4},
      {"fills column 80 of row 25, then a bell", 25, 79, "ab\a", 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Console con;
    con.MoveCursor(c.row, c.col);
    con.Write(c.text);
    con.WriteLine("");
    EXPECT_EQ(con.CursorRow(), c.lineRow);
    EXPECT_EQ(con.CursorCol(), 1);
  }
}

TEST(Console, TabToFillsWithSpacesInTheCurrentColours) {
  Console con;
  con.SetColor(14, 0);
  con.MoveCursor(2, 1);
  con.Write("|");
  con.TabTo(53);
  EXPECT_EQ(con.CursorCol(), 53);
  EXPECT_EQ(con.Text(2, 2, 51), std::string(51, ' '));
  EXPECT_EQ(con.Attr(2, 52), 0x0E);
  con.TabTo(10);  // already past it
  EXPECT_EQ(con.CursorCol(), 53);
}

TEST(Console, BellShowsNothingAndRings) {
  Console con;
  con.MoveCursor(1, 1);
  con.Write("a\ab");
  EXPECT_EQ(con.Text(1, 1, 3), "ab ");
  EXPECT_EQ(con.Bells(), 1u);
}

TEST(Console, ClearScreenUsesCurrentColoursAndHomesTheCursor) {
  Console con;
  con.SetColor(2, 0);
  con.MoveCursor(10, 10);
  con.Write("x");
  // Changed after the write, so the 0x17 found below can only come from the clear.
  con.SetColor(7, 1);
  con.ClearScreen();
  EXPECT_EQ(con.At(10, 10), (Cell{' ', 0x17}));
  EXPECT_EQ(con.At(25, 80), (Cell{' ', 0x17}));
  EXPECT_EQ(con.CursorRow(), 1);
  EXPECT_EQ(con.CursorCol(), 1);
}

TEST(Console, CursorVisibilityAndBlockShape) {
  Console con;
  con.SetCursor(true, 0, 31);
  EXPECT_TRUE(con.CursorVisible());
  EXPECT_EQ(con.Shape(), CursorShape::Block);
  con.SetCursor(false, 0, 0);
  EXPECT_FALSE(con.CursorVisible());
}

}  // namespace
}  // namespace dd
