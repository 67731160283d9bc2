#pragma once
// The two number conversions of the game: reading a number at the start of a text (the wager
// text and line 2 of the balance file) and writing the balance's number text.
#include <cstddef>
#include <string>
#include <string_view>

namespace dd {

// The number at the start of `text`; 0 when no digit is read. Never fails, whatever the text.
[[nodiscard]] double ReadNumber(std::string_view text);

// The number text of `value`: a sign position ("-" or a space), the value rounded half up to 16
// significant digits in plain or "D" exponent form, then one space. " 250 ", "-37.5 ", " .5 ",
// " 1D+16 ".
[[nodiscard]] std::string FormatNumber(double value);

// FormatNumber's text when it fits, less its closing space, in `width` characters (7 or more);
// else the value rounded half up, the same way, to the most significant digits that fit. The
// balance file keeps only 20 characters of its number, and a text cut there reads back as
// another number: " 1.234567890123457D+17 " would come back as 1.234567890123457, while
// " 1.2345678901235D+17 " comes back as itself. An infinity is written as the largest double's
// text, " 1.797693134862D+308 " in 20 characters; no double rounds past the largest double at
// 13 digits or more (it rounds down itself), so every text written reads back as a double.
[[nodiscard]] std::string FormatNumberWithin(double value, std::size_t width);

}  // namespace dd
