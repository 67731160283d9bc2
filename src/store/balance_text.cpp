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

std::uint64_t TextHash(std::uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

namespace {

// The record's line after the 0x1A: its mark, then the numbers in decimal, then CR LF; the old
// text's first bytes follow it to the end.
constexpr std::string_view REWRITE_MARK = "dealerduel rewrite";

std::optional<std::uint64_t> TakeNumber(std::string_view& text) {
  if (text.empty() || text.front() != ' ') return std::nullopt;
  text.remove_prefix(1);
  std::uint64_t value = 0;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    const auto digit = static_cast<std::uint64_t>(text[digits] - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

}  // namespace

std::string RewriteTemporaryText(const RewriteRecord& record) {
  std::string out = record.text;
  out += '\x1A';
  out += REWRITE_MARK;
  for (const std::uint64_t n : {record.device, record.inode, record.oldSize, record.oldTailHash}) {
    out += ' ';
    out += std::to_string(n);
  }
  out += "\r\n";
  out += record.oldHead;
  return out;
}

std::optional<RewriteRecord> ReadRewriteTemporary(std::string_view bytes) {
  const std::size_t end = bytes.find('\x1A');
  if (end == std::string_view::npos) return std::nullopt;
  RewriteRecord record;
  record.text = std::string(bytes.substr(0, end));
  BalanceReader reader;
  (void)reader.Feed(record.text);
  const std::optional<double> balance = reader.Balance();
  if (!balance || CleanExitText(*balance) != record.text) return std::nullopt;
  std::string_view rest = bytes.substr(end + 1);
  if (rest.substr(0, REWRITE_MARK.size()) != REWRITE_MARK) return std::nullopt;
  rest.remove_prefix(REWRITE_MARK.size());
  std::uint64_t* const fields[] = {&record.device, &record.inode, &record.oldSize,
                                   &record.oldTailHash};
  for (std::uint64_t* field : fields) {
    const std::optional<std::uint64_t> n = TakeNumber(rest);
    if (!n) return std::nullopt;
    *field = *n;
  }
  if (rest.substr(0, 2) != "\r\n") return std::nullopt;
  rest.remove_prefix(2);
  // Whole: as many bytes as the old text had where the new one goes.
  if (rest.size() != std::min<std::uint64_t>(record.oldSize, record.text.size()))
    return std::nullopt;
  record.oldHead = std::string(rest);
  return record;
}

bool HoldsThisRewrite(const RewriteRecord& record, std::string_view head, std::uint64_t size,
                      std::uint64_t tailHash) {
  const std::string_view text = record.text;
  const std::uint64_t n = text.size();
  if (size == n && head == text) return true;  // done, or done but for the sync
  // Past the new text's length the file can hold only the old text's rest.
  if (size > n && (size != record.oldSize || tailHash != record.oldTailHash)) return false;
  for (std::uint64_t k = 0; k <= n; ++k) {
    // The new text's first k bytes written over the old text, not yet cut to length.
    if (std::max(k, record.oldSize) != size) continue;
    const std::string_view oldRest =
        k < record.oldHead.size() ? std::string_view(record.oldHead).substr(k) : std::string_view();
    const std::uint64_t shown = std::min(size, n);
    if (head.size() != shown) return false;
    if (head.substr(0, k) == text.substr(0, k) &&
        head.substr(k) == oldRest.substr(0, static_cast<std::size_t>(shown - std::min(k, shown))))
      return true;
  }
  return false;
}

}  // namespace dd
