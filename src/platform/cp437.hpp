#pragma once
// Code page 437 as the terminal shows it: each byte's Unicode glyph, or a plain ASCII
// look-alike where the locale cannot show those glyphs.
#include <cstdint>
#include <string>

namespace dd {

class Console;

// The glyph of a code page 437 byte. Byte 0 is shown blank.
[[nodiscard]] char32_t Cp437ToUnicode(std::uint8_t byte);
// A printable ASCII character (0x20-0x7E) that reads like the glyph: box drawing as + - | =,
// suits as their letters, accented letters as the base letter. Never a control byte.
[[nodiscard]] char Cp437ToAscii(std::uint8_t byte);

// Appends one character in UTF-8.
void AppendUtf8(std::string& out, char32_t code);

// A line of code page 437 text as the terminal shows it: ASCII as it is, every other byte its
// glyph in UTF-8 or its ASCII look-alike.
[[nodiscard]] std::string Cp437Text(const std::string& text, bool utf8);

// The console's text for the normal screen: rows 1 up to the last row that is not blank, each
// with its trailing blanks trimmed and ended by "\n"; UTF-8 glyphs or ASCII look-alikes.
[[nodiscard]] std::string ScreenText(const Console& console, bool utf8);

}  // namespace dd
