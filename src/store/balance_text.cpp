#include "store/balance_text.hpp"

#include <cstring>

#include "store/numbers.hpp"

namespace dd {

namespace {

constexpr std::string_view FIRST_LINE =
    "Edit the value of Balance# at the cost of your relationship with your PC!!!.";
constexpr std::string_view BALANCE_LABEL = "Balance# = ";
constexpr std::string_view LINE_END = "\r\n";
constexpr char END_OF_FILE = '\x1A';
// Line 2 is read from character 12 to 31 (counting from 1), so only its first 31 matter.
constexpr std::size_t NUMBER_START = 11;
constexpr std::size_t NUMBER_LENGTH = 20;

// Where line 1 can end in `bytes`: its first CR, LF or 0x1A, or their size. Three searches of
// the C library, each far quicker than a test of every byte, since a first line of junk can be
// gigabytes long.
std::size_t FirstLineStop(std::string_view bytes) {
  std::size_t end = bytes.size();
  for (const char c : {'\n', '\r', END_OF_FILE}) {
    if (end == 0) break;
    if (const void* found = std::memchr(bytes.data(), c, end)) {
      end = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    }
  }
  return end;
}

}  // namespace

std::string CleanExitText(double balance) {
  std::string text(FIRST_LINE);
  text += LINE_END;
  text += BALANCE_LABEL;
  // Only what fits the reading window is saved, so that the next run reads the number written.
  text += FormatNumberWithin(balance, NUMBER_LENGTH);
  text += LINE_END;
  text += LINE_END;
  return text;
}

std::size_t BalanceReader::Feed(std::string_view bytes) {
  std::size_t used = 0;
  while (!done_ && used < bytes.size()) {
    if (inFirstLine_) {
      used += FirstLineStop(bytes.substr(used));
      if (used == bytes.size()) break;
    }
    const char c = bytes[used++];
    if (c == END_OF_FILE) {
      done_ = true;
      break;
    }
    if (afterCarriageReturn_) {
      afterCarriageReturn_ = false;
      if (c == '\n') continue;
    }
    if (inFirstLine_) {
      if (c == '\r' || c == '\n') {
        inFirstLine_ = false;
        afterCarriageReturn_ = c == '\r';
      }
      continue;
    }
    secondLineFound_ = true;
    if (c == '\r' || c == '\n') {
      done_ = true;
    } else {
      second_ += c;
      done_ = second_.size() == NUMBER_START + NUMBER_LENGTH;
    }
  }
  return used;
}

std::optional<double> BalanceReader::Balance() const {
  if (!secondLineFound_) return std::nullopt;
  if (second_.size() <= NUMBER_START) return 0.0;
  return ReadNumber(std::string_view(second_).substr(NUMBER_START, NUMBER_LENGTH));
}

}  // namespace dd
