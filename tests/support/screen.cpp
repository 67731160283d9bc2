/*
 * Turns the CP437 bytes of a console into UTF-8 text and compares that text with stored files.
 * Both golden comparisons end in one function, which reads the expected text or, in update mode,
 * writes the actual text in its place. Differences in colour go unnoticed, as only characters
 * reach the text.
 */
#include "support/screen.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace dd::test {
namespace {

// What a test needs to read: ASCII plus the glyphs the table draws; anything else shows as
// its byte in hex so that a golden file never hides a stray byte.
std::string Glyph(std::uint8_t b) {
  switch (b) {
    case 0x03:
      return "♥";
    case 0x04:
      return "♦";
    case 0x05:
      return "♣";
    case 0x06:
      return "♠";
    case 0x11:
      return "◄";
    case 0x9C:
      return "£";
    case 0xB3:
      return "│";
    case 0xB5:
      return "╡";
    case 0xB8:
      return "╕";
    case 0xBE:
      return "╛";
    case 0xC4:
      return "─";
    case 0xC6:
      return "╞";
    case 0xCD:
      return "═";
    case 0xCE:
      return "╬";
    case 0xCF:
      return "╧";
    case 0xD1:
      return "╤";
    case 0xD4:
      return "╘";
    case 0xD5:
      return "╒";
    default:
      break;
  }
  // 0x7F is left out because it is a control character in ASCII. A byte without a glyph takes four
  // characters, so 0x00 becomes <00> and the line grows wider than its row of cells.
  if (b >= 0x20 && b < 0x7F) return std::string(1, static_cast<char>(b));
  char buf[8];
  std::snprintf(buf, sizeof buf, "<%02X>", b);
  return buf;
}

}  // namespace

std::string Utf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) out += Glyph(static_cast<std::uint8_t>(c));
  return out;
}

std::string ScreenText(const Console& console) {
  std::string out;
  // Console rows are numbered from 1, so the last one is SCREEN_ROWS itself.
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    out += Utf8(console.Row(row));
    out += '\n';
  }
  return out;
}

::testing::AssertionResult MatchesGolden(const Console& console, const std::string& name) {
  return MatchesGoldenText(ScreenText(console), name);
}

::testing::AssertionResult MatchesGoldenText(const std::string& actual, const std::string& name) {
  const std::string path = std::string(DEALERDUEL_FIXTURES) + "/" + name;
  // Only a value beginning with 1 switches to writing; an unset or empty variable, or 0, still
  // compares. In update mode the test passes whatever the screen shows, so the rewritten files
  // have to be read by eye.
  if (const char* update = std::getenv("DEALERDUEL_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(path, std::ios::binary) << actual;
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(path, std::ios::binary);
  // A missing file is a failure and is not created, so a mistyped name cannot pass.
  if (!in) return ::testing::AssertionFailure() << "no golden screen " << path;
  std::stringstream expected;
  expected << in.rdbuf();
  // The match is exact, down to trailing spaces and the newline after the last row.
  if (expected.str() == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "screen differs from " << name << ":\n" << actual;
}

}  // namespace dd::test
