#pragma once
// The balance file's text, apart from any file: the three lines a clean exit leaves, the two
// marker lines a start appends, and the reading of line 2's number from bytes fed in pieces.
#include <cstddef>
#include <cstdint>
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

// A save that rewrites the file in place (one with other names, say) first writes the new text
// to a temporary beside it, followed by this record of what it replaces, so that a start after
// a kill in the middle can finish that rewrite, and only that one: the file's identity, the
// size of the text it held, the bytes it held where the new text goes, and a hash of the rest.
// The record follows a 0x1A, where a reader of the balance file stops.
struct RewriteRecord {
  std::string text;  // the new text, a clean exit's
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t oldSize = 0;
  std::string oldHead;  // the old text's first bytes, as many as the new text has (or fewer)
  std::uint64_t oldTailHash = 0;  // TextHash of the old text past the new text's length
};

// FNV-1a, 64 bits, continued from `hash` over `bytes`: TextHash(TextHash(TEXT_HASH_START, a), b)
// is the hash of a followed by b.
inline constexpr std::uint64_t TEXT_HASH_START = 14695981039346656037ULL;
[[nodiscard]] std::uint64_t TextHash(std::uint64_t hash, std::string_view bytes);

// The temporary's bytes for the record, and the record back from them (nothing for any other
// bytes, a temporary cut short among them).
[[nodiscard]] std::string RewriteTemporaryText(const RewriteRecord& record);
[[nodiscard]] std::optional<RewriteRecord> ReadRewriteTemporary(std::string_view bytes);

// Whether the file, of `size` bytes, whose first bytes (as many as the record's new text has,
// or all of a shorter file) are `head` and whose rest hashes to `tailHash`, holds the text the
// rewrite replaces, the new text, or what a rewrite cut short leaves between the two: the new
// text's first k bytes over the old text, and the old text's length until the rewrite's last
// step cuts it. Anything else was written by someone else since (a save under another name of
// the file), and must not be rewritten.
[[nodiscard]] bool HoldsThisRewrite(const RewriteRecord& record, std::string_view head,
                                    std::uint64_t size, std::uint64_t tailHash);

}  // namespace dd
