#pragma once
// Where everything sits on the table, and the money fields.
#include <string>
#include <string_view>

namespace dd {

class Console;

inline constexpr int MESSAGE_ROW = 9;
inline constexpr int BALANCE_ROW = 21;
inline constexpr int WAGER_ROW = 22;
inline constexpr int NOTICE_ROW = 23;
inline constexpr int PANEL_COL = 54;

// CP437 bytes the table uses beyond ASCII.
inline constexpr char POUND = '\x9C';

// The money patterns: a prefix, one numeric field ("**" fill, "#"s, ","), an optional suffix.
inline constexpr std::string_view AHEAD_PATTERN = "YOU'RE AHEAD \x9C**#########,";
inline constexpr std::string_view LOST_PATTERN = "YOU'VE LOST \x9C**##########,";
inline constexpr std::string_view HOUSE_LIMIT_PATTERN = "HOUSE LIMIT IS \x9C######,";
inline constexpr std::string_view INSURANCE_WON_PATTERN = "YOU WIN \x9C######, ON INSURANCE";
inline constexpr std::string_view INSURANCE_LOST_PATTERN = "YOU LOST \x9C######, ON INSURANCE";

// text at (row, col) in the current colours, as a move and a write.
void WriteAt(Console& console, int row, int col, std::string_view text);

// Renders value (never negative) into a money pattern.
[[nodiscard]] std::string FormatMoney(std::string_view pattern, double value);

// The frame in yellow on black; leaves those colours and the cursor at row 1, column 1.
void DrawFrame(Console& console);
// Blanks the card table and the message line (columns 3-52 of rows 2-24).
void ClearTable(Console& console);

}  // namespace dd
