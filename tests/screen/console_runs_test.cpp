// Write copies runs of text in blocks and Fill blanks a row's stretch at once: both must leave
// exactly what writing the characters one by one leaves, at every column, across column 80 and
// around bells.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "screen/console.hpp"

namespace dd {
namespace {

// The rule written out a character at a time: a bell rings and shows nothing, column 80 of rows
// 1-24 carries on at column 1 of the next row, row 25 stays at column 80.
struct Reference {
  std::array<Cell, SCREEN_ROWS * SCREEN_COLS> cells{};
  int row = 1, col = 1;
  std::uint8_t attr = 0x07;
  std::uint64_t bells = 0;
  void Write(std::string_view text) {
    for (const char c : text) {
      if (c == 7) {
        ++bells;
        continue;
      }
      cells[static_cast<std::size_t>((row - 1) * SCREEN_COLS + col - 1)] =
          Cell{static_cast<std::uint8_t>(c), attr};
      if (col < SCREEN_COLS) {
        ++col;
      } else if (row < SCREEN_ROWS) {
        col = 1;
        ++row;
      }
    }
  }
};

::testing::AssertionResult Same(const Console& con, const Reference& ref) {
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    for (int c = 1; c <= SCREEN_COLS; ++c) {
      const Cell& want = ref.cells[static_cast<std::size_t>((r - 1) * SCREEN_COLS + c - 1)];
      if (!(con.At(r, c) == want)) {
        return ::testing::AssertionFailure()
               << "cell " << r << "," << c << " is '" << con.At(r, c).ch << "' attr "
               << int(con.At(r, c).attr);
      }
    }
  }
  if (con.CursorRow() != ref.row || con.CursorCol() != ref.col) {
    return ::testing::AssertionFailure() << "cursor " << con.CursorRow() << "," << con.CursorCol()
                                         << " instead of " << ref.row << "," << ref.col;
  }
  if (con.Bells() != ref.bells) return ::testing::AssertionFailure() << con.Bells() << " bells";
  return ::testing::AssertionSuccess();
}

TEST(ConsoleRuns, WriteOfEveryLengthAtEveryColumnMatchesCharacterByCharacter) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 3000; ++trial) {
    Console con;
    Reference ref;
    for (int w = 0; w < 6; ++w) {
      const int row = 1 + static_cast<int>(rng() % SCREEN_ROWS);
      const int col = 1 + static_cast<int>(rng() % SCREEN_COLS);
      const int fg = static_cast<int>(rng() % 32), bg = static_cast<int>(rng() % 8);
      con.MoveCursor(row, col);
      con.SetColor(fg, bg);
      ref.row = row, ref.col = col, ref.attr = con.CurrentAttr();
      std::string text(rng() % 120, ' ');
      for (char& c : text) {
        const unsigned pick = rng() % 20;
        c = pick == 0 ? '\a' : pick == 1 ? '\xDB' : static_cast<char>('A' + pick);
      }
      con.Write(text);
      ref.Write(text);
      ASSERT_TRUE(Same(con, ref)) << "text of " << text.size() << " at " << row << "," << col;
    }
  }
}

TEST(ConsoleRuns, FillLeavesWhatWritingTheSameCharactersLeavesButKeepsTheCursor) {
  for (int col = 1; col <= SCREEN_COLS; ++col) {
    for (const int count : {0, 1, 3, 4, 5, 8, 9, 17, 50, 81}) {
      Console filled, written;
      filled.SetColor(YELLOW + BLINK, BLUE);
      written.SetColor(YELLOW + BLINK, BLUE);
      filled.MoveCursor(3, 7);
      filled.Fill(12, col, count, '*');
      const int fits = std::min(count, SCREEN_COLS + 1 - col);
      written.MoveCursor(12, col);
      written.Write(std::string(static_cast<std::size_t>(fits), '*'));
      for (int r = 1; r <= SCREEN_ROWS; ++r) {
        for (int c = 1; c <= SCREEN_COLS; ++c) {
          ASSERT_EQ(filled.At(r, c), written.At(r, c)) << count << " at column " << col;
        }
      }
      EXPECT_EQ(filled.CursorRow(), 3);
      EXPECT_EQ(filled.CursorCol(), 7);
    }
  }
}

}  // namespace
}  // namespace dd
