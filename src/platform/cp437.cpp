#include "platform/cp437.hpp"

#include <array>
#include <string_view>

#include "screen/console.hpp"

namespace dd {
namespace {

// Bytes 0x00-0x1F: the PC shows a glyph for every control code (0x00 shows nothing).
constexpr std::u32string_view LOW_GLYPHS = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
// Bytes 0x80-0xFF; the last is the no-break space.
constexpr std::u32string_view HIGH_GLYPHS =
    U"ÇüéâäàåçêëèïîìÄÅ"
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσ\u00B5τΦΘΩδ∞φε∩"
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(LOW_GLYPHS.size() == 32 && HIGH_GLYPHS.size() == 128);

// The same positions in ASCII. Suits become their card letters so a hand still reads; the pound
// sign is "#", where the UK's national variant of ASCII put it (an "L" would read as a letter).
constexpr std::string_view LOW_ASCII = " ooHDCS*#o#mfdd*><|!PS-|^v><L-^v";
constexpr std::string_view HIGH_ASCII =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUc#YPf"
    "aiounNao?--//!<>"
    "###|++++++|+++++"
    "++++-++++++++=#+"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
static_assert(LOW_ASCII.size() == 32 && HIGH_ASCII.size() == 128);

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) {
  if (byte < 0x20) return LOW_GLYPHS[byte];
  if (byte == 0x7F) return U'⌂';
  if (byte >= 0x80) return HIGH_GLYPHS[byte - 0x80];
  return byte;
}

char Cp437ToAscii(std::uint8_t byte) {
  if (byte < 0x20) return LOW_ASCII[byte];
  if (byte == 0x7F) return '^';
  if (byte >= 0x80) return HIGH_ASCII[byte - 0x80];
  return static_cast<char>(byte);
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

std::string Cp437Text(const std::string& text, bool utf8) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else if (utf8) {
      AppendUtf8(out, Cp437ToUnicode(byte));
    } else {
      out += Cp437ToAscii(byte);
    }
  }
  return out;
}

std::string ScreenText(const Console& console, bool utf8) {
  // Bytes 0x00, 0x20 and 0xFF all show as nothing.
  const auto blank = [](std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; };
  std::array<int, SCREEN_ROWS + 1> lastCol{};
  int lastRow = 0;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int col = SCREEN_COLS; col >= 1; --col) {
      if (!blank(console.At(row, col).ch)) {
        lastCol[row] = col;
        lastRow = row;
        break;
      }
    }
  }
  std::string out;
  for (int row = 1; row <= lastRow; ++row) {
    for (int col = 1; col <= lastCol[row]; ++col) {
      const std::uint8_t ch = console.At(row, col).ch;
      if (blank(ch)) {
        out.push_back(' ');
      } else if (utf8) {
        AppendUtf8(out, Cp437ToUnicode(ch));
      } else {
        out.push_back(Cp437ToAscii(ch));
      }
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace dd
