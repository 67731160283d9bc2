#include "screen/console.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace dd {

Console::Console() = default;

void Console::SetColor(int foreground, int background) {
  const int fg = foreground & 31;
  attr_ = static_cast<std::uint8_t>((fg & 15) | ((background & 7) << 4) | (fg >= 16 ? 0x80 : 0));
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
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    // Up to a bell or to column 80, a character only moves the cursor along the row.
    Cell* cells = &cells_[static_cast<std::size_t>(Index(row_, col_))];
    const std::uint8_t attr = attr_;  // a local: the cells' bytes could alias the member
    const std::size_t room =
        std::min(static_cast<std::size_t>(end - p), static_cast<std::size_t>(SCREEN_COLS - col_));
    // The run ends at a bell; found first, so that the copy is a loop the compiler widens.
    const auto* bell = static_cast<const char*>(std::memchr(p, BELL_CHAR, room));
    const std::size_t i = bell ? static_cast<std::size_t>(bell - p) : room;
    for (std::size_t k = 0; k < i; ++k) cells[k] = Cell{static_cast<std::uint8_t>(p[k]), attr};
    if (i > 0) {
      col_ += static_cast<int>(i);
      wrapped_ = false;
      p += i;
      continue;
    }
    if (*p == BELL_CHAR) {
      ++bells_;  // the cursor and the wrap state stay as the character before it left them
    } else {
      Put(static_cast<std::uint8_t>(*p));  // column 80: the wrap rule
    }
    ++p;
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

void Console::Fill(int row, int col, int count, std::uint8_t ch) {
  row = std::clamp(row, 1, SCREEN_ROWS);
  col = std::clamp(col, 1, SCREEN_COLS);
  count = std::clamp(count, 0, SCREEN_COLS + 1 - col);
  std::fill_n(&cells_[static_cast<std::size_t>(Index(row, col))], count, Cell{ch, attr_});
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
