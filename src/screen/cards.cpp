#include "screen/cards.hpp"

#include <array>
#include <initializer_list>

#include "screen/console.hpp"

namespace dd {
namespace {

// Cell k of the grid is grid row k / 5 (0 the bottom row of the card), grid column k % 5.
using Grid = std::array<char, 35>;
using Pips = std::initializer_list<int>;

constexpr Pips SIX = {6, 8, 16, 18, 26, 28};
constexpr Pips FOUR = {11, 13, 21, 23};
constexpr Pips COURT = {6, 7, 8, 11, 13, 16, 18, 21, 23, 26, 27, 28};

constexpr void Put(Grid& grid, Pips cells, char glyph) {
  for (int k : cells) grid[static_cast<std::size_t>(k)] = glyph;
}

// The pips of each rank, built up the way a card maker lays them out.
constexpr void LayOut(Grid& grid, int rank, char suit) {
  switch (rank) {
    case 1:
      Put(grid, {17}, suit);
      break;
    case 2:
      Put(grid, {12, 22}, suit);
      break;
    case 3:
      Put(grid, {7, 17, 27}, suit);
      break;
    case 4:
      Put(grid, FOUR, suit);
      break;
    case 5:
      Put(grid, {6, 8, 17, 26, 28}, suit);
      break;
    case 6:
      Put(grid, SIX, suit);
      break;
    case 7:
      Put(grid, SIX, suit);
      Put(grid, {17}, suit);
      break;
    case 8:
      Put(grid, SIX, suit);
      Put(grid, {12, 22}, suit);
      break;
    case 9:
      Put(grid, SIX, suit);
      Put(grid, {17, 7, 27}, suit);
      break;
    case 10:
      Put(grid, SIX, suit);
      Put(grid, FOUR, suit);
      break;
    default:  // jack, queen, king: one frame of pips around the letter
      Put(grid, COURT, suit);
      grid[17] = "JQK"[rank - 11];
      break;
  }
}

constexpr char CornerLabel(int rank) {
  if (rank == 1) return 'A';
  if (rank <= 9) return static_cast<char>('0' + rank);
  return "JQK"[rank - 11];
}

// The whole face of a card: its pips and its two corner labels.
constexpr Grid Face(int rank, char suit) {
  Grid grid{};
  grid.fill(' ');
  LayOut(grid, rank, suit);
  if (rank == 10) {
    grid[0] = '1', grid[1] = '0', grid[33] = '1', grid[34] = '0';
  } else {
    grid[0] = grid[34] = CornerLabel(rank);
  }
  return grid;
}

constexpr int SUITS = 4;
constexpr std::array<char, SUITS> SUIT_GLYPHS = {'\x06', '\x04', '\x03',
                                                 '\x05'};  // by quarter of the deck

// Every face laid out once, by suit and rank: a face is drawn with every card dealt face up.
using FaceTable = std::array<std::array<Grid, 14>, SUITS>;
constexpr FaceTable MakeFaces() {
  FaceTable faces{};
  for (int suit = 0; suit < SUITS; ++suit) {
    for (int rank = 1; rank <= 13; ++rank) {
      faces[static_cast<std::size_t>(suit)][static_cast<std::size_t>(rank)] =
          Face(rank, SUIT_GLYPHS[static_cast<std::size_t>(suit)]);
    }
  }
  return faces;
}
constexpr FaceTable FACES = MakeFaces();

}  // namespace

void DrawCardFace(Console& con, int card, int rank, int row, int col) {
  int suit = 0;  // spades
  int ink = BLACK;
  if (card > 39) {
    suit = 3;  // clubs
  } else if (card > 26) {
    suit = 2, ink = RED;  // hearts
  } else if (card > 13) {
    suit = 1, ink = RED;  // diamonds
  }
  con.SetColor(ink, WHITE);
  // A rank no deck holds is laid out as it stands rather than looked up.
  Grid odd{};
  const Grid* grid = &odd;
  if (rank >= 1 && rank <= 13) {
    grid = &FACES[static_cast<std::size_t>(suit)][static_cast<std::size_t>(rank)];
  } else {
    odd = Face(rank, SUIT_GLYPHS[static_cast<std::size_t>(suit)]);
  }
  // Grid row 0, the card's bottom row, first; each next grid row one screen row up.
  con.WriteRows(row + 5, col + 2, std::string_view(grid->data(), grid->size()), 5, -1);
  con.SetColor(GREEN, BLACK);
}

void DrawCardBack(Console& con) {
  con.SetColor(LIGHT_BLUE, WHITE);
  for (int r = 7; r >= 1; --r) {
    con.MoveCursor(r + 1, 10);
    con.WriteLine("\xCE\xCE\xCE\xCE\xCE");
  }
  con.SetColor(GREEN, BLACK);
}

}  // namespace dd
