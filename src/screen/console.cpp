#include "screen/console.hpp"

#include <algorithm>

namespace dd {

Console::Console() = default;

void Console::SetColor(int foreground, int background) {
  const int fg = foreground & 31;
  attr_ = static_cast<std::uint8_t>((fg & 15) | ((background & 7) << 4) | (fg >= 16 ? 0x80 : 0));
}

void Console::MoveCursor(int row, int col) {
  row_ = std::clamp(row, 1, SCREEN_ROWS);
  col_ = std::clamp(col, 1, SCREEN_COLS);
  wrapped_ = false;
  ++revision_;
}

void Console::SetCursor(bool visible, int firstLine, int lastLine) {
  cursorVisible_ = visible;
  // Any shape that covers more than the bottom few scan lines reads as a block.
  shape_ = (lastLine - firstLine >= 4) ? CursorShape::Block : CursorShape::Line;
  ++revision_;
}

void Console::Put(std::uint8_t ch) {
  cells_[Index(row_, col_)] = Cell{ch, attr_};
  wrapped_ = false;
  if (col_ < SCREEN_COLS) {
    ++col_;
  } else if (row_ < SCREEN_ROWS) {
    // Filling column 80 of rows 1-24 carries on at column 1 of the next row.
    col_ = 1;
    ++row_;
    wrapped_ = true;
  }
  // On row 25 the cursor stays in column 80: the screen never scrolls.
}

void Console::Write(std::string_view text) {
  for (char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    if (ch == 7) {
      ++bells_;
      continue;
    }
    Put(ch);
  }
  ++revision_;
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  // A line that ended by filling column 80 has already moved to the next row.
  if (!wrapped_ && row_ < SCREEN_ROWS) ++row_;
  col_ = 1;
  wrapped_ = false;
}

void Console::TabTo(int col) {
  col = std::clamp(col, 1, SCREEN_COLS);
  while (col_ < col) Put(' ');
  ++revision_;
}

void Console::ClearScreen() {
  cells_.fill(Cell{' ', attr_});
  row_ = 1;
  col_ = 1;
  wrapped_ = false;
  ++revision_;
}

std::string Console::Text(int row, int col, int count) const {
  std::string out;
  for (int c = col; c < col + count && c <= SCREEN_COLS; ++c) {
    out.push_back(static_cast<char>(At(row, c).ch));
  }
  return out;
}

}  // namespace dd
