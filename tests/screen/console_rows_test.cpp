// WriteRows stores a block of rows at once: it must leave exactly what moving the cursor to each
// row and writing that row leaves, on or off the screen, near column 80 and around bells.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "screen/console.hpp"

namespace dd {
namespace {

::testing::AssertionResult Same(const Console& got, const Console& want) {
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    for (int c = 1; c <= SCREEN_COLS; ++c) {
      if (!(got.At(r, c) == want.At(r, c))) {
        return ::testing::AssertionFailure()
               << "cell " << r << "," << c << " is '" << got.At(r, c).ch << "' attr "
               << int(got.At(r, c).attr) << " instead of '" << want.At(r, c).ch << "' attr "
               << int(want.At(r, c).attr);
      }
    }
  }
  if (got.CursorRow() != want.CursorRow() || got.CursorCol() != want.CursorCol()) {
    return ::testing::AssertionFailure()
           << "cursor " << got.CursorRow() << "," << got.CursorCol() << " instead of "
           << want.CursorRow() << "," << want.CursorCol();
  }
  if (got.Bells() != want.Bells()) return ::testing::AssertionFailure() << got.Bells() << " bells";
  if (got.Revision() != want.Revision()) {
    return ::testing::AssertionFailure()
           << "revision " << got.Revision() << " instead of " << want.Revision();
  }
  return ::testing::AssertionSuccess();
}

void ByRows(Console& con, int row, int col, std::string_view text, int width, int rowStep) {
  if (width <= 0) return;
  const auto w = static_cast<std::size_t>(width);
  for (std::size_t k = 0; k * w + w <= text.size(); ++k) {
    con.MoveCursor(row + static_cast<int>(k) * rowStep, col);
    con.Write(text.substr(k * w, w));
  }
}

TEST(ConsoleRows, BlockMatchesMovingAndWritingEachRow) {
  struct Case {
    int row, col, width, rowStep, rows;
    bool bell;
  };
  // A card face, its rows off either edge of the screen, ending at or across column 80, a bell
  // in it, rows down as well as up, widths outside the narrow case, and a remainder.
  const Case cases[] = {
      {8, 4, 5, -1, 7, false},  {25, 70, 5, -1, 7, false}, {3, 10, 5, 1, 7, false},
      {2, 10, 5, -1, 7, false}, {24, 10, 5, 1, 7, false},  {5, 75, 5, -1, 7, false},
      {5, 76, 5, -1, 7, false}, {5, 80, 5, -1, 3, false},  {5, 0, 5, -1, 3, false},
      {9, 4, 5, -1, 7, true},   {9, 4, 4, 1, 4, false},    {9, 4, 8, 1, 4, true},
      {9, 4, 3, 1, 4, false},   {9, 4, 9, -1, 4, false},   {9, 4, 20, 1, 3, true},
      {9, 4, 5, 0, 3, false},   {9, 4, 5, 2, 3, false},    {12, 30, 0, 1, 0, false},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    std::string text;
    for (int i = 0; i < c.width * c.rows; ++i) text.push_back(static_cast<char>('A' + rng() % 26));
    if (c.bell) text[text.size() / 2] = '\a';
    const std::string withRemainder = text + "xy";
    for (const std::string_view block : {std::string_view(text), std::string_view(withRemainder)}) {
      Console got;
      Console want;
      for (Console* con : {&got, &want}) {
        con->SetColor(RED, WHITE);
        con->MoveCursor(1, 80);
        con->Write("#");  // the cursor wraps to row 2: the block must clear that state
      }
      got.WriteRows(c.row, c.col, block, c.width, c.rowStep);
      ByRows(want, c.row, c.col, block, c.width, c.rowStep);
      EXPECT_TRUE(Same(got, want))
          << c.row << "," << c.col << " width " << c.width << " step " << c.rowStep;
      // What follows carries on from the same cursor and wrap state (an empty line moves down
      // a row unless the last write wrapped).
      for (Console* con : {&got, &want}) {
        con->WriteLine("");
        con->Write("after");
      }
      EXPECT_TRUE(Same(got, want))
          << c.row << "," << c.col << " width " << c.width << " then a line";
    }
  }
}

}  // namespace
}  // namespace dd
