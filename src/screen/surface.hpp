#pragma once
// A small text surface beside the console: rows x cols cells of code page 437 bytes and colour
// attributes, as the console holds them, with no cursor. The coach's pane is drawn on one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/console.hpp"

namespace dd {

// The pane's two shapes: a column right of the table, or a band below it.
inline constexpr int PANE_BESIDE_ROWS = SCREEN_ROWS, PANE_BESIDE_COLS = 30;
inline constexpr int PANE_BELOW_ROWS = 8, PANE_BELOW_COLS = SCREEN_COLS;

class Surface {
 public:
  Surface() = default;
  Surface(int rows, int cols)
      : rows_(rows), cols_(cols), cells_(static_cast<std::size_t>(rows * cols)) {}

  [[nodiscard]] int Rows() const { return rows_; }
  [[nodiscard]] int Cols() const { return cols_; }

  // Every cell blank in attr.
  void Clear(std::uint8_t attr) {
    for (Cell& c : cells_) c = Cell{' ', attr};
  }
  // text from (row, col) on, clipped at the surface's edge; rows and columns from 1.
  void Write(int row, int col, std::string_view text, std::uint8_t attr) {
    if (row < 1 || row > rows_) return;
    for (const char ch : text) {
      if (col >= 1 && col <= cols_)
        cells_[Index(row, col)] = Cell{static_cast<std::uint8_t>(ch), attr};
      ++col;
    }
  }

  [[nodiscard]] const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }
  [[nodiscard]] std::string Text(int row, int col, int count) const {
    std::string text;
    for (int c = col; c < col + count && c <= cols_; ++c)
      text.push_back(static_cast<char>(At(row, c).ch));
    return text;
  }
  [[nodiscard]] std::string Row(int row) const { return Text(row, 1, cols_); }

  bool operator==(const Surface&) const = default;

 private:
  [[nodiscard]] std::size_t Index(int row, int col) const {
    return static_cast<std::size_t>((row - 1) * cols_ + (col - 1));
  }
  int rows_ = 0;
  int cols_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace dd
