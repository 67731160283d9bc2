#pragma once
// The virtual 80 x 25 text screen: a code page 437 byte and a colour attribute per cell.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace dd {

inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLS = 80;

// PC text colours.
inline constexpr int BLACK = 0, BLUE = 1, GREEN = 2, CYAN = 3, RED = 4, MAGENTA = 5, BROWN = 6,
                     WHITE = 7, DARK_GREY = 8, LIGHT_BLUE = 9, LIGHT_GREEN = 10, LIGHT_CYAN = 11,
                     LIGHT_RED = 12, LIGHT_MAGENTA = 13, YELLOW = 14, BRIGHT_WHITE = 15;
inline constexpr int BLINK = 16;  // added to a foreground: that colour, blinking

// count blanks (at most a row's worth) to write, with nothing to allocate.
[[nodiscard]] constexpr std::string_view Blanks(int count) {
  constexpr std::string_view ROW_OF_BLANKS =
      "                                                                                ";
  static_assert(ROW_OF_BLANKS.size() == SCREEN_COLS);
  return ROW_OF_BLANKS.substr(0, static_cast<std::size_t>(count < 0 ? 0 : count));
}

enum class CursorShape : std::uint8_t { Line, Block };
// So that a failing test prints the shape by name, not its byte.
inline void PrintTo(CursorShape shape, std::ostream* out) {
  *out << (shape == CursorShape::Block ? "Block" : "Line");
}

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;  // foreground bits 0-3, background bits 4-6, blink bit 7
  bool operator==(const Cell&) const = default;
};

class Console {
 public:
  Console();

  // Foreground 0-31 (16-31: colour - 16, blinking), background 0-7.
  void SetColor(int foreground, int background);
  void MoveCursor(int row, int col) {
    row_ = std::clamp(row, 1, SCREEN_ROWS);
    col_ = std::clamp(col, 1, SCREEN_COLS);
    wrapped_ = false;
    ++revision_;
  }
  // Visible or hidden; scan lines first..last, 0..31 is the full block.
  void SetCursor(bool visible, int firstLine, int lastLine);
  void Write(std::string_view text);
  void WriteLine(std::string_view text);
  // text as rows of width characters (none for a width of 0; a shorter remainder is left out),
  // the first at (row, col) and each next one rowStep rows on, by MoveCursor to each row's start
  // and Write of its characters.
  // Inline, so that a caller's constant width (a card face's five) makes its copy a few stores.
  void WriteRows(int row, int col, std::string_view text, int width, int rowStep);
  // Spaces in the current colours up to (not including) col of the current row.
  void TabTo(int col);
  void ClearScreen();
  // count cells of one row from col on (clipped at column 80) become ch in the current colours;
  // the cursor stays where it is. What writing that many ch would leave, less the cursor's move.
  void Fill(int row, int col, int count, std::uint8_t ch);
  [[nodiscard]] std::uint8_t ReadCellColors(int row, int col) const { return Attr(row, col); }

  // Reading the screen back, rows and columns from 1.
  [[nodiscard]] const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }
  [[nodiscard]] std::uint8_t Attr(int row, int col) const { return At(row, col).attr; }
  [[nodiscard]] std::string Text(int row, int col, int count) const;
  [[nodiscard]] std::string Row(int row) const { return Text(row, 1, SCREEN_COLS); }

  [[nodiscard]] int CursorRow() const { return row_; }
  [[nodiscard]] int CursorCol() const { return col_; }
  [[nodiscard]] bool CursorVisible() const { return cursorVisible_; }
  [[nodiscard]] CursorShape Shape() const { return shape_; }
  [[nodiscard]] std::uint8_t CurrentAttr() const { return attr_; }
  // Bells written so far (code 7 shows nothing and rings the terminal's bell).
  [[nodiscard]] std::uint64_t Bells() const { return bells_; }
  // Goes up with every change that can alter what is shown.
  [[nodiscard]] std::uint64_t Revision() const { return revision_; }

 private:
  static constexpr char BELL_CHAR = 7;  // shows nothing and rings the terminal's bell
  static int Index(int row, int col) { return (row - 1) * SCREEN_COLS + (col - 1); }
  void Put(std::uint8_t ch);

  std::array<Cell, SCREEN_ROWS * SCREEN_COLS> cells_{};
  int row_ = 1;
  int col_ = 1;
  bool wrapped_ = false;  // the last write filled column 80 and moved to the next row
  std::uint8_t attr_ = 0x07;
  bool cursorVisible_ = true;
  CursorShape shape_ = CursorShape::Line;
  std::uint64_t bells_ = 0;
  std::uint64_t revision_ = 0;
};

inline void Console::WriteRows(int row, int col, std::string_view text, int width, int rowStep) {
  if (width <= 0) return;  // no rows
  const auto w = static_cast<std::size_t>(width);
  const std::size_t rows = text.size() / w;  // a shorter remainder is left out
  const int c = std::clamp(col, 1, SCREEN_COLS);
  // Rows that end left of column 80 with no bell among them (a card face: seven rows of five)
  // are laid cell by cell, leaving what a move and a write of each row would leave.
  if (rows > 0 && c + width <= SCREEN_COLS && !std::memchr(text.data(), BELL_CHAR, rows * w)) {
    const std::uint8_t attr = attr_;
    int r = row;
    for (std::size_t i = 0; i < rows; ++i, row += rowStep) {
      r = std::clamp(row, 1, SCREEN_ROWS);
      Cell* cells = &cells_[static_cast<std::size_t>(Index(r, c))];
      const char* chars = text.data() + i * w;
      for (std::size_t k = 0; k < w; ++k)
        cells[k] = Cell{static_cast<std::uint8_t>(chars[k]), attr};
    }
    row_ = r;
    col_ = c + width;
    wrapped_ = false;
    revision_ += 2 * rows;  // a move and a write a row
    return;
  }
  for (std::size_t at = 0; at + w <= text.size(); at += w, row += rowStep) {
    MoveCursor(row, col);
    Write(text.substr(at, w));
  }
}

}  // namespace dd
