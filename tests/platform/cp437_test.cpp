// Code page 437 on the terminal: the glyphs the table is drawn with, and the plain ASCII
// look-alikes shown where the locale is not UTF-8.
#include "platform/cp437.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/console.hpp"
#include "screen/layout.hpp"

namespace {

struct LookAlike {
  std::uint8_t byte;
  char32_t glyph;
  char ascii;
};

// Every character beyond ASCII that the game writes. Box drawing stays punctuation, the suits
// become their card letters, and the pound sign is "#": an "L" would read "WAGER L10".
constexpr LookAlike GAME_GLYPHS[] = {
    {0xB3, U'│', '|'}, {0xB5, U'╡', '+'}, {0xB8, U'╕', '+'}, {0xBE, U'╛', '+'}, {0xC4, U'─', '-'},
    {0xC6, U'╞', '+'}, {0xCD, U'═', '='}, {0xCE, U'╬', '#'}, {0xCF, U'╧', '+'}, {0xD1, U'╤', '+'},
    {0xD4, U'╘', '+'}, {0xD5, U'╒', '+'}, {0x03, U'♥', 'H'}, {0x04, U'♦', 'D'}, {0x05, U'♣', 'C'},
    {0x06, U'♠', 'S'}, {0x11, U'◄', '<'}, {0x9C, U'£', '#'},
};

TEST(Cp437, TheGameGlyphsAndTheirAsciiLookAlikes) {
  for (const LookAlike& c : GAME_GLYPHS) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{c.byte});
    EXPECT_EQ(dd::Cp437ToUnicode(c.byte), c.glyph);
    EXPECT_EQ(dd::Cp437ToAscii(c.byte), c.ascii);
  }
}

TEST(Cp437, NoGlyphButASuitBecomesALetterOrADigit) {
  for (const LookAlike& c : GAME_GLYPHS) {
    if (c.byte >= 0x03 && c.byte <= 0x06) continue;  // the suits' letters are meant
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{c.byte});
    EXPECT_FALSE(std::isalnum(static_cast<unsigned char>(dd::Cp437ToAscii(c.byte))));
  }
}

TEST(Cp437, EveryByteHasAPrintableAsciiLookAlike) {
  for (int b = 0; b < 256; ++b) {
    const char ascii = dd::Cp437ToAscii(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(ascii >= 0x20 && ascii <= 0x7E) << "byte " << b << " gives " << int{ascii};
  }
}

// The money fields as the player reads them, in both kinds of locale.
TEST(Cp437, MoneyReadsWithItsSignInEitherLocale) {
  struct Case {
    std::string_view pattern;
    double value;
    const char* utf8;
    const char* ascii;
  };
  const Case cases[] = {
      {dd::AHEAD_PATTERN, 1234.5, "YOU'RE AHEAD £*******1,235", "YOU'RE AHEAD #*******1,235"},
      {dd::LOST_PATTERN, 250, "YOU'VE LOST £**********250", "YOU'VE LOST #**********250"},
      {dd::HOUSE_LIMIT_PATTERN, 100000, "HOUSE LIMIT IS £100,000", "HOUSE LIMIT IS #100,000"},
      {dd::INSURANCE_WON_PATTERN, 2.5, "YOU WIN £      3 ON INSURANCE",
       "YOU WIN #      3 ON INSURANCE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ascii);
    dd::Console console;
    console.MoveCursor(1, 1);
    console.Write(dd::FormatMoney(c.pattern, c.value));
    EXPECT_EQ(dd::ScreenText(console, true), std::string(c.utf8) + "\n");
    EXPECT_EQ(dd::ScreenText(console, false), std::string(c.ascii) + "\n");
  }
}

}  // namespace
