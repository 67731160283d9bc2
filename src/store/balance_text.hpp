#pragma once
// The balance file's text, apart from any file: the three lines a clean exit leaves, the two
// marker lines a start appends, and the reading of line 2's number from bytes fed in pieces.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dd {

// Appended at every start and replaced by a clean exit's save: a file that still ends with them
// belongs to a run that never got as far as its orderly exit.
inline constexpr std::string_view MARKER_LINES =
    "BAD NEWS!!!!!!!!!!!\r\n"
    "THAT LAST POKER GAME WAS TERMINATED UNNATURALLY.\r\n";

// The three lines of a clean exit, each ended by CR LF: the warning, "Balance# = " and the
// number text of `balance` as FormatNumberWithin writes it in the 20 characters that are read
// back, and an empty line. 98 bytes for a balance of 250.
[[nodiscard]] std::string CleanExitText(double balance);

// Reads the balance from the file's bytes as they come, in pieces of any size: line 1 is passed
// over however long it is, and of line 2 only characters 12 to 31 (counting from 1) are kept,
// where the number is. A line ends at CR, LF or CR LF; a byte 0x1A ends the file.
class BalanceReader {
 public:
  // Takes the next bytes; returns how many of them it used, all of `bytes` unless the reading
  // ends inside them (at 0x1A, at the end of line 2 or at its 31st character). From then on it
  // takes nothing, so nothing past line 2 is ever needed.
  std::size_t Feed(std::string_view bytes);

  // Whether the reading has ended, so that no later byte can change the balance.
  [[nodiscard]] bool Done() const { return done_; }
  // Whether it is still passing over line 1, where a NUL byte, like any byte but CR, LF and
  // 0x1A, changes nothing.
  [[nodiscard]] bool InFirstLine() const { return inFirstLine_ && !done_; }

  // The number on line 2 (0 where it holds no number), once the bytes are fed to their end or
  // the reading is done; nothing when the file has fewer than two lines, which the file's
  // reader reports as "Input past end of file".
  [[nodiscard]] std::optional<double> Balance() const;

 private:
  bool inFirstLine_ = true;
  bool afterCarriageReturn_ = false;  // the LF of a CR LF belongs to the line end
  bool secondLineFound_ = false;
  bool done_ = false;
  std::string second_;
};

}  // namespace dd
