#pragma once
// Reading a console back as text, and comparing it with a golden screen.
#include <gtest/gtest.h>

#include <string>

#include "screen/console.hpp"

namespace dd::test {

// The 25 rows as UTF-8 lines, CP437 glyphs shown as themselves.
std::string ScreenText(const Console& console);
// One CP437 byte string as UTF-8.
std::string Utf8(std::string_view cp437);
// Compares with tests/fixtures/NAME; with DEALERDUEL_UPDATE_GOLDEN=1 in the environment
// writes the file instead.
::testing::AssertionResult MatchesGolden(const Console& console, const std::string& name);
// The same for any text: a screen put together of the console and more.
::testing::AssertionResult MatchesGoldenText(const std::string& actual, const std::string& name);

}  // namespace dd::test
