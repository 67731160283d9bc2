// ReadNumber on any bytes, and FormatNumber's text read back.
//
// Whatever the bytes, ReadNumber returns a finite number and never a negative zero. A text in
// the form C reads too (sign, digits, point, E or D exponent, nothing else) gives what strtod
// gives, with an overflow as the largest double and an underflow as 0. For the number read (and
// for the first 8 bytes taken as a double's bits), FormatNumber writes a text of the documented
// form that reads back as the value rounded half up to 16 significant digits, and exactly as the
// value when that has at most 16 significant digits and is no power of two.
//
// Writing what was read need not give the same text again: 16 digits are more than a double
// keeps near 1D+34, where the double read from " 1D+34 " is written " 9.999999999999999D+33 ".
#include "store/numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "check.hpp"
#include "support/rounding.hpp"

namespace {

using dd::fuzz::Broken;

constexpr double MAX = std::numeric_limits<double>::max();

std::string Hex(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%a", x);
  return buffer;
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text.substr(0, 200)) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", u);
      out += escape;
    }
  }
  if (text.size() > 200) out += "...";
  return out + "\"";
}

double Clamped(double v) {
  if (std::isinf(v)) return std::copysign(MAX, v);
  if (v == 0) return 0.0;
  return v;
}

// Significant digits of the shortest text that reads back as `x` (finite, nonzero).
int ShortestDigits(double x) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
  int count = 0;
  for (const char* p = buffer; p < result.ptr && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') ++count;
  }
  return count;
}

// A sign position, then a plain number or d[.ddd]D±xx, then one space; at most 16 significant
// digits.
bool WellFormed(const std::string& text, double value) {
  if (text.size() < 3 || text.back() != ' ') return false;
  if (text[0] != (value < 0 ? '-' : ' ')) return false;
  const std::string_view body = std::string_view(text).substr(1, text.size() - 2);
  const std::size_t d = body.find('D');
  const std::string_view mantissa = body.substr(0, d);
  int significant = 0;
  bool point = false;
  bool leading = true;
  for (const char c : mantissa) {
    if (c == '.') {
      if (point) return false;
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (c != '0') leading = false;
      if (!leading) ++significant;
    } else {
      return false;
    }
  }
  if (significant == 0 && value != 0) return false;
  if (significant > 16 || mantissa.empty() || mantissa.back() == '.') return false;
  if (d != std::string_view::npos) {
    const std::string_view exponent = body.substr(d + 1);
    if (exponent.size() < 3 || (exponent[0] != '+' && exponent[0] != '-')) return false;
    for (const char c : exponent.substr(1)) {
      if (c < '0' || c > '9') return false;
    }
  }
  return true;
}

void CheckWritten(double x) {
  const std::string text = dd::FormatNumber(x);
  if (!WellFormed(text, x)) Broken("FormatNumber(" + Hex(x) + ") wrote " + Quoted(text));
  const double back = dd::ReadNumber(text);
  const double expected = Clamped(std::strtod(dd::test::Rounded16(x).c_str(), nullptr));
  if (back != expected) {
    Broken("FormatNumber(" + Hex(x) + ") wrote " + Quoted(text) + ", which reads as " + Hex(back) +
           ", not its 16-digit rounding " + Hex(expected));
  }
  // A value that some text of at most 16 digits reads as is read back exactly from the nearest
  // such text, which FormatNumber writes, except at a power of two: the doubles below it lie
  // twice as close as those above, so the nearest 16-digit text may fall nearer the double
  // below (2^-1007 is read from 7.291122019556398D-304 but written 7.291122019556397D-304).
  int exponent = 0;
  const bool powerOfTwo = std::frexp(std::fabs(x), &exponent) == 0.5;
  if (x != 0 && !powerOfTwo && ShortestDigits(x) <= 16 && back != x) {
    Broken(Hex(x) + " has at most 16 significant digits, but " + Quoted(text) + " reads as " +
           Hex(back));
  }
}

// [+-] digits [. digits] [E|D [+-] digits], or the same with the digits only after the point.
bool CForm(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t count = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    count += digits();
  }
  if (count == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double x = dd::ReadNumber(text);
  if (!std::isfinite(x)) Broken(Quoted(text) + " reads as " + Hex(x));
  if (x == 0 && std::signbit(x)) Broken(Quoted(text) + " reads as a negative zero");

  if (CForm(text)) {
    std::string c(text);
    for (char& ch : c) {
      if (ch == 'd' || ch == 'D') ch = 'e';
    }
    const double expected = Clamped(std::strtod(c.c_str(), nullptr));
    if (x != expected) {
      Broken(Quoted(text) + " reads as " + Hex(x) + ", strtod gives " + Hex(expected));
    }
  }

  CheckWritten(x);
  if (size >= sizeof(double)) {
    double bits = 0;
    std::memcpy(&bits, data, sizeof bits);
    if (std::isfinite(bits)) CheckWritten(bits);
  }
  return 0;
}
