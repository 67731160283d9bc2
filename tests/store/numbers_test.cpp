#include "store/numbers.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/rounding.hpp"

namespace dd {
namespace {

constexpr double MAX = std::numeric_limits<double>::max();

struct ReadCase {
  const char* text;
  double value;
};

TEST(ReadNumber, ReadsEveryFormOfNumberText) {
  const ReadCase cases[] = {
      // plain numbers, with the blanks that may stand before and inside them
      {" 250 ", 250},
      {"1234.5", 1234.5},
      {"12 34", 1234},
      {"\t1\r\n2", 12},
      {"-37.5", -37.5},
      {".5", 0.5},
      {"+5", 5},
      {"- 5", -5},
      {"00012", 12},
      {"0.000001", 1e-6},
      {"0.1", 0.1},
      {"1.2.3", 1.2},
      {"12a", 12},
      {"1,000", 1},
      // exponents: E or D in either case, a sign, digits, blanks anywhere
      {"1D+16", 1e16},
      {"-1.5D-17", -1.5e-17},
      {"1e3", 1000},
      {"2d2", 200},
      {"1e-3", 0.001},
      {"1 E 2", 100},
      {"1E- 2", 0.01},
      {" 1.234567890123457D+17 ", 1.234567890123457e17},
      {"1E", 1},
      {"1E+", 1},
      {"1e-", 1},
      {"1EX5", 1},
      {"1E2.5", 100},
      // a type mark after the number ends it
      {"12#", 12},
      {"1.5!", 1.5},
      {"7%", 7},
      {"9&", 9},
      {"12#34", 12},
      // no digit at all
      {"", 0},
      {"   ", 0},
      {".", 0},
      {"-", 0},
      {"E5", 0},
      {".e5", 0},
      {"THAT LAST POKER GAME WAS TERMINATED UNNATURALLY.", 0},
      {"-&H1F", 0},
      // hexadecimal and octal constants; no blanks are skipped after the "&"
      {"&H1F", 31},
      {"&h1f", 31},
      {"  &H10", 16},
      {"&HFFG", 255},
      {"&H1F 2", 31},
      {"&H 1F", 0},
      {"&H", 0},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&18", 1},
      {"&8", 0},
      {"& 17", 0},
      {"&", 0},
      {"&H1.5", 1},
      // constants wrap modulo 2^32 into a signed 32-bit integer
      {"&H7FFFFFFF", 2147483647},
      {"&HFFFFFFFF", -1},
      {"&H80000000", -2147483648.0},
      {"&H100000001", 1},
      {"&O37777777777", -1},
      {"&O40000000001", 1},
      // beyond a double's range: the largest double, or 0
      {"1e400", MAX},
      {"-1e400", -MAX},
      {"1e99999999999999999999999", MAX},
      {"1.797693134862316D+308", MAX},
      {"1.7976931348623157e308", MAX},
      {"1.7976931348623159e308", MAX},
      {"1e-400", 0},
      {"-1e-99999999999999999999999", 0},
      {"2e-324", 0},
      {"4.940656458412465D-324", std::numeric_limits<double>::denorm_min()},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    const double got = ReadNumber(c.text);
    EXPECT_EQ(got, c.value);
    if (c.value == 0) {
      EXPECT_FALSE(std::signbit(got)) << "a negative zero";
    }
  }
}

TEST(ReadNumber, NeverReadsPastTheEndOfItsText) {
  // The view ends before the digits and marks that follow it in memory.
  const std::string text = "12E+5&H99";
  const struct {
    std::size_t length;
    double value;
  } cuts[] = {{0, 0}, {1, 1}, {2, 12}, {3, 12}, {4, 12}, {5, 1.2e6}, {6, 1.2e6}, {7, 1.2e6}};
  for (const auto& cut : cuts) {
    const std::string_view shown = std::string_view(text).substr(0, cut.length);
    SCOPED_TRACE(testing::Message()
                 << "the first " << cut.length << " characters, \"" << shown << '"');
    EXPECT_EQ(ReadNumber(shown), cut.value);
  }
  const std::string hex = "&H1F";
  EXPECT_EQ(ReadNumber(std::string_view(hex).substr(0, 1)), 0);
  EXPECT_EQ(ReadNumber(std::string_view(hex).substr(0, 2)), 0);
  EXPECT_EQ(ReadNumber(std::string_view(hex).substr(0, 3)), 1);
}

TEST(ReadNumber, RoundsLongDigitStringsCorrectly) {
  // 1 + 2^-53, exactly halfway between 1 and the double above it: ties go to the even one,
  // and any nonzero digit however far beyond tips it up.
  const std::string half = "1.00000000000000011102230246251565404236316680908203125";
  EXPECT_EQ(ReadNumber(half), 1.0);
  EXPECT_EQ(ReadNumber(half + std::string(5000, '0')), 1.0);
  EXPECT_EQ(ReadNumber(half + std::string(5000, '0') + "1"), std::nextafter(1.0, 2.0));
  EXPECT_EQ(ReadNumber(half + std::string(5000, ' ') + "1"), std::nextafter(1.0, 2.0));
  // Just below the halfway point: down, however many nines follow.
  const std::string below = "1.00000000000000011102230246251565404236316680908203124";
  EXPECT_EQ(ReadNumber(below + std::string(5000, '9')), 1.0);
  // Digits before the point that are only counted still scale the value.
  EXPECT_EQ(ReadNumber("1" + std::string(300, '0')), 1e300);
  EXPECT_EQ(ReadNumber("1" + std::string(1000, '0') + "e-1000"), 1.0);
  EXPECT_EQ(ReadNumber("0." + std::string(1000, '0') + "25e1001"), 2.5);
}

TEST(ReadNumber, TakesMegabyteTextsInItsStride) {
  const std::size_t mb = std::size_t{1} << 20;
  EXPECT_EQ(ReadNumber(std::string(mb, '1')), MAX);
  EXPECT_EQ(ReadNumber("-" + std::string(mb, '9')), -MAX);
  EXPECT_EQ(ReadNumber("." + std::string(mb, '0') + "1"), 0);
  EXPECT_EQ(ReadNumber("1" + std::string(mb, '0') + "E-1048576"), 1.0);
  EXPECT_EQ(ReadNumber("1E" + std::string(mb, '0') + "2"), 100);
  EXPECT_EQ(ReadNumber("&H" + std::string(mb, 'F')), -1);
  EXPECT_EQ(ReadNumber(std::string(mb, ' ') + "7"), 7);
  EXPECT_EQ(ReadNumber(std::string(mb, '.')), 0);
}

TEST(ReadNumber, SurvivesArbitraryBytes) {
  std::mt19937_64 random(20240601);
  const char alphabet[] = "0123456789.+-eEdDhHoO&#!% \t\r\nx\x1a\xff";
  for (int i = 0; i < 20000; ++i) {
    std::string text(random() % 40, '\0');
    for (char& c : text) {
      c = (random() % 4 == 0) ? static_cast<char>(random())
                              : alphabet[random() % (sizeof alphabet - 1)];
    }
    const double v = ReadNumber(text);
    EXPECT_TRUE(std::isfinite(v)) << text;
  }
}

struct FormatCase {
  double value;
  const char* text;
};

TEST(FormatNumber, WritesSignDigitsAndFormLikeTheExamples) {
  const FormatCase cases[] = {
      {0, " 0 "},
      {-0.0, " 0 "},
      {250, " 250 "},
      {-37.5, "-37.5 "},
      {0.5, " .5 "},
      {1e16, " 1D+16 "},
      {-1.5e-17, "-1.5D-17 "},
      {1200, " 1200 "},
      {0.0625, " .0625 "},
      {2.5, " 2.5 "},
      {-100000, "-100000 "},
      {123.456, " 123.456 "},
      {0.1, " .1 "},
      {0.1 + 0.2, " .3 "},  // .30000000000000004: the 17th digit rounds away
      {1e-16, " .0000000000000001 "},
      {1e-17, " 1D-17 "},
      {1.5e-16, " 1.5D-16 "},  // n + e: 2 - 17, but e = -17 is beyond -16
      {1e15, " 1000000000000000 "},
      {1234567890123456, " 1234567890123456 "},
      {123456789012345.6, " 123456789012345.6 "},
      {9999999999999998, " 9999999999999998 "},
      {9999999999999999.5, " 1D+16 "},  // that is 1e16 as a double
      {1e15 + 0.5, " 1000000000000001 "},
      {1e15 + 0.25, " 1000000000000000 "},
      {1234567890123456.5, " 1234567890123457 "},
      {4503599627370495.5, " 4503599627370496 "},  // exact tie at the 17th digit: up
      {1.234567890123457e17, " 1.234567890123457D+17 "},
      {12345678901234567.0, " 1.234567890123457D+16 "},
      {99999999999999999.0, " 1D+17 "},
      {1e100, " 1D+100 "},
      {-1.5e-300, "-1.5D-300 "},
      {1e-5, " .00001 "},
      {MAX, " 1.797693134862316D+308 "},
      {std::numeric_limits<double>::denorm_min(), " 4.940656458412465D-324 "},
      {std::numeric_limits<double>::min(), " 2.225073858507201D-308 "},
      // not reachable by play or by reading, only kept sane
      {std::numeric_limits<double>::infinity(), " 1.797693134862316D+308 "},
      {-std::numeric_limits<double>::infinity(), "-1.797693134862316D+308 "},
      {std::numeric_limits<double>::quiet_NaN(), " 0 "},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.value);
    EXPECT_EQ(FormatNumber(c.value), c.text);
  }
}

double Clamped(double v) {
  if (std::isinf(v)) return std::copysign(MAX, v);
  return v;
}

// What the text is as a C number: "D" for "e", blanks dropped.
double AsCNumber(const std::string& text) {
  std::string c;
  for (const char ch : text) {
    if (ch == 'D') {
      c += 'e';
    } else if (ch != ' ') {
      c += ch;
    }
  }
  return Clamped(std::strtod(c.c_str(), nullptr));
}

void ExpectRoundTrip(double x, bool exact) {
  const std::string text = FormatNumber(x);
  const double expected = Clamped(std::strtod(test::Rounded16(x).c_str(), nullptr));
  ASSERT_EQ(AsCNumber(text), expected) << std::hexfloat << x << " wrote \"" << text << '"';
  ASSERT_EQ(ReadNumber(text), expected) << std::hexfloat << x << " wrote \"" << text << '"';
  if (exact) {
    ASSERT_EQ(ReadNumber(text), x) << std::hexfloat << x << " wrote \"" << text << '"';
  }
}

TEST(NumberRoundTrip, AnyFiniteDoubleReadsBackAsItsSixteenDigitRounding) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 30000; ++i) {
    std::uint64_t bits = random();
    double x = 0;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    ExpectRoundTrip(x, false);
  }
}

TEST(NumberRoundTrip, ValuesOfSixteenDigitsOrFewerReadBackExactly) {
  std::mt19937_64 random(11);
  // Balances reached by play: halves of pounds, up and down.
  for (int i = 0; i < 20000; ++i) {
    const double halves = static_cast<double>(random() % 20'000'000'000'000ULL);
    ExpectRoundTrip((random() % 2 ? -0.5 : 0.5) * halves, true);
  }
  for (double h = -2000; h <= 2000; h += 1) ExpectRoundTrip(h / 2, true);
  // Powers of ten all the way.
  for (int p = -323; p <= 308; ++p) {
    const std::string text = "1e" + std::to_string(p);
    ExpectRoundTrip(std::strtod(text.c_str(), nullptr), true);
  }
  // Any decimal of 16 digits, at any scale.
  for (int i = 0; i < 20000; ++i) {
    const std::string text =
        std::to_string(1'000'000'000'000'000ULL + random() % 9'000'000'000'000'000ULL) + "e" +
        std::to_string(static_cast<int>(random() % 600) - 315);
    ExpectRoundTrip(std::strtod(text.c_str(), nullptr), true);
  }
  // Whole numbers up to 2^53, and the doubles next to ties at the 17th digit.
  for (int i = 0; i < 10000; ++i) {
    const double whole = static_cast<double>(random() % (std::uint64_t{1} << 53));
    ExpectRoundTrip(whole, whole < 1e16);
    ExpectRoundTrip(std::nextafter(whole + 0.5, 0.0), false);
    ExpectRoundTrip(std::nextafter(whole + 0.5, 1e300), false);
  }
}

}  // namespace
}  // namespace dd
