#pragma once
// The two number conversions of the game: reading a number at the start of a text (the wager
// text and line 2 of the balance file) and writing the balance's number text.
#include <string>
#include <string_view>

namespace dd {

// The number at the start of `text`; 0 when no digit is read. Never fails, whatever the text.
[[nodiscard]] double ReadNumber(std::string_view text);

// The number text of `value`: a sign position ("-" or a space), the value rounded half up to 16
// significant digits in plain or "D" exponent form, then one space. " 250 ", "-37.5 ", " .5 ",
// " 1D+16 ".
[[nodiscard]] std::string FormatNumber(double value);

}  // namespace dd
