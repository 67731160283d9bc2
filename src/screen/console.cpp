#include "screen/console.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

static_assert(sizeof(Cell) == 2, "cells are copied as pairs of bytes");

// The characters of a run, 4 at a time, with no bell among them, stored as cells with one
// attribute: the drawing between two waits is mostly such runs (the table cleared, the card
// faces, the message row wiped), and this is where the game's time goes when nothing waits.
std::size_t CopyRun(Cell* cells, const char* text, std::size_t count, std::uint8_t attr) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // 16 at a time: the characters interleaved with the attribute make 32 bytes of cells.
  const __m128i attrs16 = _mm_set1_epi8(static_cast<char>(attr));
  const __m128i bells16 = _mm_set1_epi8(7);
  for (; i + 16 <= count; i += 16) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(chars, bells16)) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), _mm_unpacklo_epi8(chars, attrs16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i + 8), _mm_unpackhi_epi8(chars, attrs16));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t attrs = 0x0100010001000100ULL * attr;
    for (; i + 4 <= count; i += 4) {
      std::uint32_t four;
      std::memcpy(&four, text + i, 4);
      // A zero byte in four ^ 07070707 is a bell.
      const std::uint32_t x = four ^ 0x07070707u;
      if ((x - 0x01010101u) & ~x & 0x80808080u) break;
      std::uint64_t spread = four;
      spread = (spread | (spread << 16)) & 0x0000FFFF0000FFFFULL;
      spread = (spread | (spread << 8)) & 0x00FF00FF00FF00FFULL;
      spread |= attrs;
      std::memcpy(static_cast<void*>(cells + i), &spread, 8);
    }
  }
  for (; i < count && text[i] != 7; ++i) cells[i] = Cell{static_cast<std::uint8_t>(text[i]), attr};
  return i;
}

// A run of 1 to 79 characters with no bell, stored as cells with one attribute in a fixed
// few steps: loads whose last one overlaps the one before when the length is not a multiple of
// their width, and stores of the same cells. A card face's row, a total or a prompt goes
// through here, several hundred times a round. False, with nothing stored, when a bell is
// among the characters.
inline bool CopyPlain(Cell* cells, const char* text, std::size_t count, std::uint8_t attr) {
#if defined(__SSE2__)
  const __m128i attrs16 = _mm_set1_epi8(static_cast<char>(attr));
  const __m128i bells16 = _mm_set1_epi8(7);
  if (count > 16) {
    const auto load = [text](std::size_t at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    };
    const std::size_t last = count - 16;
    __m128i bells = _mm_cmpeq_epi8(load(last), bells16);
    for (std::size_t i = 0; i < last; i += 16) bells = _mm_or_si128(bells, _mm_cmpeq_epi8(load(i), bells16));
    if (_mm_movemask_epi8(bells) != 0) return false;
    const auto store = [cells, &attrs16](std::size_t at, __m128i chars) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + at), _mm_unpacklo_epi8(chars, attrs16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + at + 8), _mm_unpackhi_epi8(chars, attrs16));
    };
    for (std::size_t i = 0; i < last; i += 16) store(i, load(i));
    store(last, load(last));
    return true;
  }
  if (count >= 8) {
    const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text));
    const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + count - 8));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_unpacklo_epi64(head, tail), bells16)) != 0) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), _mm_unpacklo_epi8(head, attrs16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + count - 8), _mm_unpacklo_epi8(tail, attrs16));
    return true;
  }
  if (count >= 4) {
    std::int32_t first;
    std::int32_t last;
    std::memcpy(&first, text, 4);
    std::memcpy(&last, text + count - 4, 4);
    const __m128i head = _mm_cvtsi32_si128(first);
    const __m128i tail = _mm_cvtsi32_si128(last);
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_unpacklo_epi32(head, tail), bells16)) & 0xFF) != 0) {
      return false;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cells), _mm_unpacklo_epi8(head, attrs16));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cells + count - 4), _mm_unpacklo_epi8(tail, attrs16));
    return true;
  }
#endif
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] == 7) return false;
  }
  for (std::size_t i = 0; i < count; ++i) cells[i] = Cell{static_cast<std::uint8_t>(text[i]), attr};
  return true;
}

}  // namespace

void Console::Write(std::string_view text) {
  const std::size_t n = text.size();
  // A text that ends left of column 80, the common case (a card's row, a total, a prompt),
  // with no bell in it: stored at once, and the cursor moves along the row.
  if (n > 0 && n <= static_cast<std::size_t>(SCREEN_COLS - col_) &&
      CopyPlain(&cells_[static_cast<std::size_t>(Index(row_, col_))], text.data(), n, attr_)) {
    wrapped_ = false;
    col_ += static_cast<int>(n);
    ++revision_;
    return;
  }
  WriteRuns(text);
}

void Console::WriteRuns(std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size();
  if (n < 16 && n <= static_cast<std::size_t>(SCREEN_COLS - col_)) {
    // A short text that ends left of column 80 with a bell in it (or none at all): one plain
    // pass up to the bell.
    Cell* cells = &cells_[static_cast<std::size_t>(Index(row_, col_))];
    const std::uint8_t attr = attr_;  // a local: the cells' bytes could alias the member
    std::size_t i = 0;
    for (; i < n && p[i] != 7; ++i) cells[i] = Cell{static_cast<std::uint8_t>(p[i]), attr};
    if (i == n) {
      if (n > 0) wrapped_ = false;
      col_ += static_cast<int>(n);
      ++revision_;
      return;
    }
    p += i;  // the cells before the bell are written; go on from the bell
    n -= i;
    col_ += static_cast<int>(i);
    if (i > 0) wrapped_ = false;
  }
  while (n > 0) {
    // The run that stays left of column 80 on this row goes in one pass, up to a bell: no cell
    // of it wraps, so each would only move the cursor one column on.
    const std::size_t room = std::min(n, static_cast<std::size_t>(SCREEN_COLS - col_));
    const std::size_t run = CopyRun(&cells_[static_cast<std::size_t>(Index(row_, col_))], p, room, attr_);
    if (run > 0) {
      col_ += static_cast<int>(run);
      wrapped_ = false;
      p += run;
      n -= run;
      continue;
    }
    const auto ch = static_cast<std::uint8_t>(*p++);
    --n;
    if (ch == 7) {
      ++bells_;
      continue;
    }
    Put(ch);  // column 80: the wrap rule
  }
  ++revision_;
}

void Console::WriteRows(int row, int col, std::string_view text, int width, int rowStep) {
  if (width <= 0) return;  // no rows
  const auto w = static_cast<std::size_t>(width);
  const std::size_t rows = text.size() / w;
#if defined(__SSE2__)
  const int lastRow = row + (static_cast<int>(rows) - 1) * rowStep;
  if (rows > 0 && width >= 4 && width <= 8 && col >= 1 && width <= SCREEN_COLS - col &&
      std::min(row, lastRow) >= 1 && std::max(row, lastRow) <= SCREEN_ROWS &&
      std::memchr(text.data(), 7, rows * w) == nullptr) {
    // Narrow rows (a card face) all on the screen with no bell: each row in two overlapping
    // stores of four cells, and the cursor left where the last row's Write would leave it.
    const __m128i attrs16 = _mm_set1_epi8(static_cast<char>(attr_));
    for (std::size_t k = 0; k < rows; ++k) {
      const char* line = text.data() + k * w;
      Cell* cells = &cells_[static_cast<std::size_t>(Index(row + static_cast<int>(k) * rowStep, col))];
      std::int32_t first;
      std::int32_t last;
      std::memcpy(&first, line, 4);
      std::memcpy(&last, line + w - 4, 4);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(cells), _mm_unpacklo_epi8(_mm_cvtsi32_si128(first), attrs16));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(cells + w - 4),
                       _mm_unpacklo_epi8(_mm_cvtsi32_si128(last), attrs16));
    }
    row_ = lastRow;
    col_ = col + width;
    wrapped_ = false;
    revision_ += 2 * rows;  // a move and a write each
    return;
  }
#endif
  // Each row that lies on the screen and ends left of column 80 goes in at once; the cursor
  // then stands where that row's Write would leave it.
  const bool rowFits = col >= 1 && width <= SCREEN_COLS - col;
  for (std::size_t k = 0; k < rows; ++k) {
    const int r = row + static_cast<int>(k) * rowStep;
    const char* line = text.data() + k * w;
    if (rowFits && r >= 1 && r <= SCREEN_ROWS &&
        CopyPlain(&cells_[static_cast<std::size_t>(Index(r, col))], line, w, attr_)) {
      row_ = r;
      col_ = col + width;
      wrapped_ = false;
      revision_ += 2;  // the move and the write
      continue;
    }
    MoveCursor(r, col);
    Write(std::string_view(line, w));
  }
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
  Cell* cells = &cells_[static_cast<std::size_t>(Index(row, col))];
  const Cell cell{ch, attr_};
  // Four cells at a time: the cell's two bytes repeated, whatever the byte order.
  std::uint16_t pair;
  std::memcpy(&pair, &cell, sizeof pair);
  const std::uint64_t four = 0x0001000100010001ULL * pair;
  int i = 0;
#if defined(__SSE2__)
  const __m128i eight = _mm_set1_epi16(static_cast<short>(pair));
  for (; i + 8 <= count; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), eight);
  if (i < count && count >= 8) {
    // The last few cells as the end of one more eight, over some already filled.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + count - 8), eight);
    i = count;
  }
#endif
  for (; i + 8 <= count; i += 8) {
    std::memcpy(static_cast<void*>(cells + i), &four, sizeof four);
    std::memcpy(static_cast<void*>(cells + i + 4), &four, sizeof four);
  }
  for (; i + 4 <= count; i += 4) std::memcpy(static_cast<void*>(cells + i), &four, sizeof four);
  for (; i < count; ++i) cells[i] = cell;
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
