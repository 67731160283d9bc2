/*
 * Paints the fixed text around the card table straight onto the console, which holds the only
 * state: each routine sets or inherits the current colours and leaves them changed. Wiping the
 * banner also blanks column 2, so the side labels have to be drawn after it.
 */
#include "screen/title.hpp"

#include <string>
#include <string_view>

#include "screen/console.hpp"
#include "screen/layout.hpp"

namespace dd {
namespace {

struct HelpLine {
  int row;
  int col;
  std::string_view text;
};

// Row 15 is missing here because DrawPanel fills it with the house limit, which is known only at
// run time.
constexpr HelpLine HELP[] = {
    {7, 55, "RESPONSES:"},
    {8, 55, "RETURN = STAND"},
    {9, 60, "H = HIT"},
    {10, 60, "D = DOUBLE DOWN"},
    {11, 60, "S = SPLIT PAIR"},
    {12, 55, "Y or N = HOUSE INSURANCE"},
    {13, 55, "MISCELLANEOUS:"},
    {14, 55, "TYPE RETURN AFTER BET"},
    {16, 55, "BLACKJACK PAYS 3 TO 2"},
    {17, 55, "TOGGLE SOUND WITH <F10>"},
    {18, 55, "EXIT WITH <ESC> OR <F1>"},
};

constexpr std::string_view BANNER = "HOUSE vs. PLAYER";

}  // namespace

void DrawPanel(Console& con, int houseLimit) {
  con.SetColor(BLACK, BROWN);
  // 26 blanks from column 54 end at column 79, inside the frame's border at column 80.
  for (int row = 2; row <= 18; ++row) WriteAt(con, row, PANEL_COL, std::string(26, ' '));
  const std::string stars(26, '*');
  WriteAt(con, 2, PANEL_COL, stars);
  WriteAt(con, 3, PANEL_COL, "*    DEALERDUELMASTER    *");
  WriteAt(con, 4, PANEL_COL, stars);
  WriteAt(con, 5, PANEL_COL, "* MOLKWAY GLEAMINGFORTEX *");
  WriteAt(con, 6, PANEL_COL, stars);
  for (const HelpLine& line : HELP) WriteAt(con, line.row, line.col, line.text);
  WriteAt(con, 15, 55, FormatMoney(HOUSE_LIMIT_PATTERN, houseLimit));
}

void DrawBanner(Console& con, int row, int col, int colour) {
  // Colour 2 gives 26, stored as colour 10 with the blink bit.
  con.SetColor(colour + 24, BLACK);  // colour + 8, blinking
  WriteAt(con, row, col, BANNER);
}

void WipeBanner(Console& con) {
  con.SetColor(GREEN, BLACK);
  for (int row = 2; row <= 24; ++row) WriteAt(con, row, 2, std::string(51, ' '));
}

// Letters take the caller's current colours.
void DrawSideLabels(Console& con) {
  constexpr std::string_view house = "HOUSE";
  constexpr std::string_view player = "PLAYER";
  for (std::size_t i = 0; i < house.size(); ++i) {
    con.MoveCursor(static_cast<int>(i) + 3, 2);
    con.WriteLine(house.substr(i, 1));
  }
  for (std::size_t i = 0; i < player.size(); ++i) {
    con.MoveCursor(static_cast<int>(i) + 10, 2);
    con.WriteLine(player.substr(i, 1));
  }
}

}  // namespace dd
