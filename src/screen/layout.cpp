#include "screen/layout.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/text.hpp"
#include "screen/console.hpp"

namespace dd {
namespace {

// Whole pounds, rounded half up in magnitude on the decimal digits (2.5 -> 3, 0.5 -> 1).
std::string RoundedDigits(double value) {
  value = std::fabs(value);
  // The whole part printed exactly, then rounded up by hand: no printf rounding mode (which
  // rounds halves to even) gets a say.
  std::string whole;
  if (value < 0x1p53) {
    // Every whole number below 2^53 is exact as an integer: the digits without printf, which
    // is most of the cost of a balance line.
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(value)).ptr;
    whole.assign(buf, end);
  } else {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.0f", std::floor(value));
    whole = buf;
  }
  const double fraction = value - std::floor(value);
  if (fraction >= 0.5) {
    // Add one to the decimal text, carrying as far as needed.
    int i = static_cast<int>(whole.size()) - 1;
    while (i >= 0 && whole[static_cast<std::size_t>(i)] == '9')
      whole[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      whole.insert(whole.begin(), '1');
    } else {
      ++whole[static_cast<std::size_t>(i)];
    }
  }
  return whole;
}

}  // namespace

void WriteAt(Console& console, int row, int col, std::string_view text) {
  console.MoveCursor(row, col);
  console.Write(text);
}

std::string FormatMoney(std::string_view pattern, double value) {
  const std::size_t start = pattern.find_first_of("*#");
  const std::size_t end = pattern.find(',', start);
  const std::string_view prefix = pattern.substr(0, start);
  const std::string_view suffix = pattern.substr(end + 1);
  const std::string_view field = pattern.substr(start, end + 1 - start);
  const bool starFill = field.starts_with("**");
  const std::size_t width = field.size();  // "**" counts two, each "#" one, "," one
  const char fill = starFill ? '*' : ' ';

  if (!std::isfinite(value)) return std::string(prefix) + "%INF" + std::string(suffix);
  const std::string digits = RoundedDigits(value);
  const std::string text = Grouped(digits);
  std::string body;
  if (text.size() <= width) {
    body = std::string(width - text.size(), fill) + text;
  } else if (text.size() - width <= 4) {
    body = "%" + text;
  } else {
    // Far beyond any field: the value in exponent form, as a BASIC print would give it.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6E", std::fabs(value));
    std::string e = buf;
    // 1.500000E+12 -> 1.5E+12
    const std::size_t epos = e.find('E');
    std::string mantissa = e.substr(0, epos);
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
    body = "%" + mantissa + e.substr(epos);
  }
  return std::string(prefix) + body + std::string(suffix);
}

void DrawFrame(Console& console) {
  console.SetColor(YELLOW, BLACK);
  console.MoveCursor(1, 1);
  console.Write("\xD5" + std::string(51, '\xCD') + "\xD1" + std::string(26, '\xCD') + "\xB8");
  // 23 passes of one full row each: the wrap at column 80 carries each to the next row.
  console.MoveCursor(2, 1);
  for (int i = 0; i < 23; ++i) {
    console.Write("\xB3");
    console.TabTo(53);
    console.Write("\xB3");
    console.TabTo(80);
    console.Write("\xB3");
  }
  console.MoveCursor(25, 1);
  console.Write("\xD4" + std::string(51, '\xCD') + "\xCF" + std::string(26, '\xCD') + "\xBE");
  console.MoveCursor(19, 53);
  console.Write("\xC6" + std::string(26, '\xCD') + "\xB5");
  console.MoveCursor(1, 1);
}

void ClearTable(Console& console) {
  // Column 2 is left alone, so the side labels survive every round.
  for (int row = 2; row <= 24; ++row) console.Fill(row, 3, 50, ' ');
  console.MoveCursor(24, 53);  // where writing the last row's blanks leaves it
}

}  // namespace dd
