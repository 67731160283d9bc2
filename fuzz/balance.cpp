// The balance file's reader on any bytes, in memory: the input as it is (what ReadBalance reads)
// and with the marker lines after it (what LoadBalance reads once it has appended them).
//
// Each text is fed whole, in the 4096-byte blocks the file is read in, one byte at a time, and
// in pieces of changing lengths, empty ones among them. Every way gives what line 2 holds, found
// here with plain searches: the number in its characters 12 to 31, or nothing when there is no
// line 2 ("Input past end of file"). And every way takes exactly the bytes up to the one where
// the reading has to stop (0x1A, the end of line 2, or line 2's 31st character), says it is
// done exactly when there is such a byte, and takes nothing after it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.hpp"
#include "store/balance_text.hpp"
#include "store/numbers.hpp"

namespace {

using dd::fuzz::Broken;
using dd::fuzz::Printable;

// What reading `text` has to come to.
struct Expected {
  bool secondLine = false;  // false: "Input past end of file"
  std::string number;       // characters 12 to 31 of line 2
  std::size_t needed = 0;   // bytes up to and including the one that ends the reading
  bool ends = false;        // whether some byte ends it, or the text runs out first
};

Expected Reference(std::string_view text) {
  Expected e;
  // The file ends at its first 0x1A; without one it ends with the bytes.
  const std::size_t endOfFile = text.find('\x1A');
  const std::string_view file = text.substr(0, endOfFile);
  e.ends = endOfFile != std::string_view::npos;
  e.needed = e.ends ? endOfFile + 1 : text.size();

  const std::size_t firstEnd = file.find_first_of("\r\n");
  if (firstEnd == std::string_view::npos) return e;
  std::size_t start = firstEnd + 1;
  if (file[firstEnd] == '\r' && file.substr(start, 1) == "\n") ++start;
  if (start >= file.size()) return e;

  e.secondLine = true;
  const std::string_view line = file.substr(start, file.find_first_of("\r\n", start) - start);
  if (line.size() >= 31) {
    e.needed = start + 31;
    e.ends = true;
  } else if (start + line.size() < file.size()) {
    e.needed = start + line.size() + 1;  // its CR or LF
    e.ends = true;
  }
  if (line.size() > 11) e.number = std::string(line.substr(11, 20));
  return e;
}

// Feeds `text` in pieces of the lengths that `next` gives, in turn, then checks the reader.
template <typename Lengths>
void Check(const char* how, std::string_view text, const Expected& expected, Lengths next) {
  const auto context = [&] { return std::string(how) + " of \"" + Printable(text, 120) + "\""; };
  const double start = dd::fuzz::ThreadSeconds();
  dd::BalanceReader reader;
  std::size_t taken = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = std::min(next(), text.size() - at);
    const std::size_t used = reader.Feed(text.substr(at, length));
    if (used > length)
      Broken(context() + ": a piece of " + std::to_string(length) + " bytes was said to give " +
             std::to_string(used));
    if (used < length && !reader.Done()) {
      Broken(context() + ": the reader left bytes of a piece without being done");
    }
    if (taken < expected.needed && taken + used > expected.needed) {
      Broken(context() + " took bytes past byte " + std::to_string(expected.needed));
    }
    if (taken >= expected.needed && used != 0) {
      Broken(context() + " took " + std::to_string(used) + " bytes after the reading ended at " +
             std::to_string(expected.needed));
    }
    taken += used;
    at += length;
  }
  dd::fuzz::WithinTimeLimit(dd::fuzz::ThreadSeconds() - start, how);

  if (taken != expected.needed) {
    Broken(context() + " took " + std::to_string(taken) + " bytes; the reading ends after " +
           std::to_string(expected.needed));
  }
  if (reader.Done() != expected.ends) {
    Broken(context() + (expected.ends ? " is not done, though byte " +
                                            std::to_string(expected.needed) + " ends the reading"
                                      : " is done, though no byte ends the reading"));
  }
  const std::optional<double> balance = reader.Balance();
  if (expected.secondLine) {
    const double number = dd::ReadNumber(expected.number);
    if (!balance) Broken(context() + " found no line 2");
    if (!(*balance == number)) {
      Broken(context() + " gave " + std::to_string(*balance) + ", line 2 has \"" +
             Printable(expected.number, 120) + "\", " + std::to_string(number));
    }
  } else if (balance) {
    Broken(context() + " has no line 2, but gave " + std::to_string(*balance));
  }
}

void CheckEveryWay(std::string_view text) {
  const Expected expected = Reference(text);
  Check("whole", text, expected, [&] { return text.size(); });
  Check("in blocks", text, expected, [] { return std::size_t{4096}; });
  Check("byte by byte", text, expected, [] { return std::size_t{1}; });
  static constexpr std::array<std::size_t, 7> LENGTHS = {3, 0, 1, 7, 2, 0, 31};
  std::size_t turn = 0;
  Check("in pieces", text, expected, [&] { return LENGTHS[turn++ % LENGTHS.size()]; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  CheckEveryWay(input);
  CheckEveryWay(input + std::string(dd::MARKER_LINES));
  return 0;
}
