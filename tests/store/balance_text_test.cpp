#include "store/balance_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <optional>
#include <string>
#include <string_view>

namespace dd {
namespace {

const std::string FIRST_LINE =
    "Edit the value of Balance# at the cost of your relationship with your PC!!!.\r\n";

TEST(CleanExitText, IsTheThreeLinesWithTheBalanceNumberText) {
  const struct {
    double balance;
    std::string line2;
  } cases[] = {
      {250, "Balance# =  250 "}, {-37.5, "Balance# = -37.5 "}, {0, "Balance# =  0 "},
      {0.5, "Balance# =  .5 "},  {1e16, "Balance# =  1D+16 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line2);
    EXPECT_EQ(CleanExitText(c.balance), FIRST_LINE + c.line2 + "\r\n\r\n");
  }
  EXPECT_EQ(CleanExitText(250).size(), 98u);
}

// What a reader fed `text` in pieces of `length` bytes (all at once for 0) took and gave.
struct Reading {
  std::size_t taken = 0;
  bool done = false;
  std::optional<double> balance;
};

Reading Read(std::string_view text, std::size_t length) {
  BalanceReader reader;
  Reading r;
  if (length == 0) length = text.size() + 1;
  for (std::size_t at = 0; at < text.size(); at += length)
    r.taken += reader.Feed(text.substr(at, length));
  r.done = reader.Done();
  r.balance = reader.Balance();
  return r;
}

TEST(BalanceReader, TakesTheBytesUpToTheOneThatEndsTheReadingHoweverTheyAreCut) {
  const std::string line2 = "Balance# = 12345678901234567890";  // 31 characters
  const struct {
    const char* name;
    std::string text;
    std::optional<double> balance;
    std::size_t taken;  // bytes up to and including the one that ends the reading
    bool done;
  } cases[] = {
      {"the clean exit's three lines", CleanExitText(250), 250, FIRST_LINE.size() + 17, true},
      {"a file that ends inside line 2", "x\r\nBalance# = 8", 8, 15, false},
      {"line 2 cut at character 31", "x\n" + line2 + "99\r\n", 12345678901234567890.0, 33, true},
      {"line 2 ended after character 31", "x\n" + line2 + "\r\n", 12345678901234567890.0, 33, true},
      {"CR LF", "x\r\nBalance# = 5\r\nrest", 5, 16, true},
      {"lone CRs", "x\rBalance# = 5\r", 5, 15, true},
      {"lone LFs", "x\nBalance# = 5\n", 5, 15, true},
      {"LF CR: an empty line 2", "x\n\rBalance# = 5\r\n", 0, 3, true},
      {"CR CR LF: an empty line 2", "x\r\r\nBalance# = 9\r\n", 0, 3, true},
      {"0x1A in line 2",
       "x\r\nBalance# = 7\x1A"
       "9\r\n",
       7, 16, true},
      {"0x1A in line 1", "x\x1A\r\nBalance# = 5\r\n", std::nullopt, 2, true},
      {"0x1A right after line 1", "x\r\n\x1A", std::nullopt, 4, true},
      {"no line end", "no line end", std::nullopt, 11, false},
      {"line 1 and its CR LF alone", FIRST_LINE, std::nullopt, FIRST_LINE.size(), false},
      {"line 1 and a CR alone", "x\r", std::nullopt, 2, false},
      {"nothing", "", std::nullopt, 0, false},
      {"a long line 1", std::string(100000, 'z') + "\nBalance# = 42\n", 42, 100015, true},
      {"the marker lines after a clean exit", CleanExitText(-37.5) + std::string(MARKER_LINES),
       -37.5, FIRST_LINE.size() + 18, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole, byte by byte, and in pieces whose cuts fall on every place in the first lines.
    for (const std::size_t length : {0, 1, 2, 3, 5, 78, 79, 4096}) {
      SCOPED_TRACE(testing::Message() << "pieces of " << length);
      const Reading r = Read(c.text, length);
      EXPECT_EQ(r.balance, c.balance);
      EXPECT_EQ(r.taken, c.taken);
      EXPECT_EQ(r.done, c.done);
    }
  }
}

TEST(BalanceReader, TakesNothingOnceDone) {
  BalanceReader reader;
  EXPECT_EQ(reader.Feed("x\r"), 2u);
  EXPECT_EQ(reader.Feed(""), 0u);
  EXPECT_EQ(reader.Feed("\nBalance# = 12\r\nBalance# = 99\r\n"), 15u);
  ASSERT_TRUE(reader.Done());
  EXPECT_EQ(reader.Feed("Balance# = 99\r\n"), 0u);
  EXPECT_EQ(reader.Balance(), 12);
}

TEST(BalanceReader, EveryMarkedFileGivesTheBalanceOfTheCleanExitBeforeItsMarkers) {
  for (const double balance : {250.0, -37.5, 0.5, 0.0, 10000000000000.5, 1e15, -1e300}) {
    SCOPED_TRACE(testing::Message() << "a balance of " << std::setprecision(17) << balance);
    std::string text = CleanExitText(balance);
    for (int start = 0; start < 3; ++start) text += MARKER_LINES;
    EXPECT_EQ(Read(text, 4096).balance, balance);
  }
}

// A balance file edited with a Unix editor has lines ended by LF alone, and a start then appends
// its markers, ended by CR LF, after them. Read by CR alone, line 1 would run to the first
// marker's CR and line 2 would be the second marker, which reads as 0; read by any line end,
// the edited balance on line 2 is found.
TEST(BalanceReader, LineEndsOfAUnixEditorStillGiveTheBalanceOnLineTwo) {
  const std::string first = FIRST_LINE.substr(0, FIRST_LINE.size() - 2);
  const std::string markers(MARKER_LINES);
  const struct {
    const char* name;
    std::string text;
    double balance;
  } cases[] = {
      {"LF only", first + "\nBalance# =  250 \n\n", 250},
      {"LF only, the markers of a start after it", first + "\nBalance# =  250 \n\n" + markers, 250},
      {"LF only, the markers of three starts",
       first + "\nBalance# = 1234.5\n" + markers + markers + markers, 1234.5},
      {"LF only, no empty line 3", first + "\nBalance# = -40\n" + markers, -40},
      {"no line end after line 2: the markers run on from it", first + "\nBalance# = 75" + markers,
       75},
      {"CR LF, then line 2 edited to LF", first + "\r\nBalance# = 300\n\r\n" + markers, 300},
      {"LF, then CR LF", first + "\nBalance# = 310\r\n\r\n" + markers, 310},
      {"LF on line 1 of the clean exit's text",
       first + "\n" + CleanExitText(-37.5).substr(FIRST_LINE.size()) + markers, -37.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t length : {0, 1, 7, 78}) {
      SCOPED_TRACE(testing::Message() << "pieces of " << length);
      EXPECT_EQ(Read(c.text, length).balance, c.balance);
    }
  }
}

}  // namespace
}  // namespace dd
