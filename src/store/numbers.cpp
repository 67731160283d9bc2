#include "store/numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace dd {

namespace {

constexpr bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
constexpr char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The value of a digit of any base up to 16, or 16 for a character that is no digit.
constexpr unsigned DigitValue(char c) {
  if (IsDigit(c)) return static_cast<unsigned>(c - '0');
  const char u = Upper(c);
  if (u >= 'A' && u <= 'F') return static_cast<unsigned>(u - 'A' + 10);
  return 16;
}

// "&H" and "&O" constants. Their bits are taken modulo 2^32 and read as a signed 32-bit
// integer, the way a long integer's bits are: &HFFFFFFFF is -1, &H80000000 is -2147483648 and
// &H100000001 is 1. Blanks end the constant like any other character that is no digit.
double ReadRadix(std::string_view digits, unsigned base) {
  std::uint32_t bits = 0;
  for (const char c : digits) {
    const unsigned d = DigitValue(c);
    if (d >= base) break;
    bits = bits * base + d;  // unsigned arithmetic wraps modulo 2^32
  }
  return static_cast<std::int32_t>(bits);
}

// Enough significant digits to round any decimal text correctly to a double: a halfway point
// between two doubles has at most 768 of them. Digits beyond are only counted, and a nonzero
// one among them leaves a sticky 1 so that the text still lies on the right side of a tie.
constexpr std::size_t MAX_SIGNIFICANT = 800;
// An exponent this large already puts any mantissa far outside a double's range.
constexpr std::int64_t EXPONENT_CAP = 1'000'000'000;
// Beyond these powers of ten the value overflows or underflows whatever its digits are.
constexpr std::int64_t OVERFLOW_POWER = 400;
constexpr std::int64_t UNDERFLOW_POWER = -400;

}  // namespace

double ReadNumber(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  const auto skipBlanks = [&] {
    while (i < n && IsBlank(text[i])) ++i;
  };

  skipBlanks();
  if (i < n && text[i] == '&') {
    ++i;
    if (i < n && Upper(text[i]) == 'H') return ReadRadix(text.substr(i + 1), 16);
    if (i < n && Upper(text[i]) == 'O') return ReadRadix(text.substr(i + 1), 8);
    return ReadRadix(text.substr(i), 8);
  }

  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  // The value is digits × 10^scale, digits without leading zeros.
  std::string digits;
  std::int64_t scale = 0;
  bool point = false;
  bool droppedNonzero = false;
  for (;;) {
    skipBlanks();
    if (i >= n) break;
    const char c = text[i];
    if (IsDigit(c)) {
      if (digits.empty() && c == '0') {
        if (point) --scale;
      } else if (digits.size() < MAX_SIGNIFICANT) {
        digits += c;
        if (point) --scale;
      } else {
        if (!point) ++scale;
        if (c != '0') droppedNonzero = true;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    ++i;
  }

  std::int64_t exponent = 0;
  if (i < n && (Upper(text[i]) == 'E' || Upper(text[i]) == 'D')) {
    ++i;
    skipBlanks();
    bool exponentNegative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      exponentNegative = text[i] == '-';
      ++i;
    }
    for (;;) {
      skipBlanks();
      if (i >= n || !IsDigit(text[i])) break;
      if (exponent < EXPONENT_CAP) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (exponentNegative) exponent = -exponent;
  }

  if (digits.empty()) return 0.0;  // no digit, or only zeros: never a negative zero
  if (droppedNonzero) {
    digits += '1';
    --scale;
  }

  // The leading digit stands for 10^(power - 1) .. 10^power.
  const std::int64_t power = scale + exponent;
  const std::int64_t leading = power + static_cast<std::int64_t>(digits.size());
  double magnitude = 0.0;
  if (power > OVERFLOW_POWER) {
    magnitude = std::numeric_limits<double>::max();
  } else if (leading < UNDERFLOW_POWER) {
    magnitude = 0.0;
  } else {
    digits += 'e';
    digits += std::to_string(power);
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    (void)end;
    // Too large for a double: the largest double, never an infinity. Too small: 0.
    if (error == std::errc::result_out_of_range) {
      magnitude = leading > 0 ? std::numeric_limits<double>::max() : 0.0;
    } else if (error != std::errc()) {
      magnitude = 0.0;  // cannot happen: the text is digits and an exponent
    }
  }
  if (magnitude == 0.0) return 0.0;
  return negative ? -magnitude : magnitude;
}

namespace {

constexpr int SIGNIFICANT = 16;
// Decimals of "%.*e" that show the 17th significant digit and far beyond it.
constexpr int QUICK_DECIMALS = 40;
// Decimals that print any double's decimal expansion exactly (it has at most 767 significant
// digits), used only when the quick digits cannot tell a tie at the 17th digit.
constexpr int EXACT_DECIMALS = 780;

// The significant digits of `magnitude` (positive, finite) and the power of ten of the first.
struct Expansion {
  std::string digits;
  int power = 0;
};

Expansion Expand(double magnitude, int decimals) {
  std::string buffer(static_cast<std::size_t>(decimals) + 16, '\0');
  const int length = std::snprintf(buffer.data(), buffer.size(), "%.*e", decimals, magnitude);
  buffer.resize(static_cast<std::size_t>(length));
  // "d.ddd...e±xx"
  const std::size_t e = buffer.find('e');
  Expansion x;
  x.digits = buffer.substr(0, 1) + buffer.substr(2, e - 2);
  x.power = std::atoi(buffer.c_str() + e + 1);
  return x;
}

}  // namespace

namespace {

// The number text of `value` with its digits rounded half up to `significant` (1 to 16); the
// plain or exponent form is chosen as FormatNumber chooses it, whatever the digits.
std::string FormatRounded(double value, int significant) {
  // Neither can come from reading a number or from play; they are written as something sane.
  if (std::isnan(value) || value == 0.0) return " 0 ";
  const bool negative = value < 0;
  double magnitude = std::fabs(value);
  if (std::isinf(magnitude)) magnitude = std::numeric_limits<double>::max();

  const auto keep = static_cast<std::size_t>(significant);
  Expansion x = Expand(magnitude, QUICK_DECIMALS);
  // The quick digits are themselves rounded at the 41st digit, which can turn an expansion
  // just below a tie at the deciding digit into one at or above it (or the other way round).
  const std::string_view tail = std::string_view(x.digits).substr(keep, 7);
  if (tail == "4999999" || tail == "5000000") x = Expand(magnitude, EXACT_DECIMALS);

  // Half up: the first digit past the kept ones decides.
  const bool up = x.digits[keep] >= '5';
  std::string d = x.digits.substr(0, keep);
  int power = x.power;
  if (up) {
    int k = significant - 1;
    while (k >= 0 && d[static_cast<std::size_t>(k)] == '9') d[static_cast<std::size_t>(k--)] = '0';
    if (k >= 0) {
      ++d[static_cast<std::size_t>(k)];
    } else {
      d = "1";
      ++power;
    }
  }
  while (d.size() > 1 && d.back() == '0') d.pop_back();

  // value = D × 10^e with D the n digits of d.
  const int n = static_cast<int>(d.size());
  const int e = power - (n - 1);
  std::string out(1, negative ? '-' : ' ');
  if (e >= -SIGNIFICANT && e <= SIGNIFICANT && n + e <= SIGNIFICANT) {
    if (e >= 0) {
      out += d;
      out.append(static_cast<std::size_t>(e), '0');
    } else if (n + e > 0) {
      out += d.substr(0, static_cast<std::size_t>(n + e));
      out += '.';
      out += d.substr(static_cast<std::size_t>(n + e));
    } else {
      out += '.';
      out.append(static_cast<std::size_t>(-(n + e)), '0');
      out += d;
    }
  } else {
    out += d[0];
    if (n > 1) {
      out += '.';
      out += d.substr(1);
    }
    out += 'D';
    out += power < 0 ? '-' : '+';
    const int shown = std::abs(power);
    if (shown < 10) out += '0';
    out += std::to_string(shown);
  }
  out += ' ';
  return out;
}

}  // namespace

std::string FormatNumber(double value) {
  return FormatRounded(value, SIGNIFICANT);
}

std::string FormatNumberWithin(double value, std::size_t width) {
  // The plain form never needs more than 18 characters and "-1D+308" 7, so a width of 7 or more
  // always ends the search at one significant digit or before.
  std::string text = FormatRounded(value, SIGNIFICANT);
  for (int significant = SIGNIFICANT - 1; significant >= 1 && text.size() - 1 > width;
       --significant) {
    text = FormatRounded(value, significant);
  }
  return text;
}

}  // namespace dd
