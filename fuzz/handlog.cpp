// The hand log's reader on any bytes, as `--stats` reads a log from someone else.
//
// The bytes' lines, handed on by LogLines whole, one byte at a time and in pieces of changing
// lengths (empty ones among them), are every way the lines found here with plain searches: each
// line to its newline, a line past MAX_LOG_LINE bytes told as too long (and nothing of it kept),
// and what follows the last newline as a cut line. Each line ParseLine reads gives a round
// with a wager above 0, finite amounts and cards of a real deck, which FormatLine writes as a
// line that reads as the same round; each line it refuses says why.
// The ledger of the bytes counts every line once; its text report holds no byte a terminal
// acts on and is UTF-8; its JSON is one valid object of finite numbers and nulls; its charts
// have their size and no coordinate that is no number.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check.hpp"
#include "ledger/chart.hpp"
#include "ledger/stats.hpp"
#include "logline/line.hpp"

namespace {

using dd::fuzz::Broken;
using dd::fuzz::Printable;

using Lines = std::vector<std::pair<std::string, dd::LineEnd>>;

Lines Reference(std::string_view bytes) {
  Lines lines;
  for (;;) {
    const std::size_t newline = bytes.find('\n');
    const std::string_view line = bytes.substr(0, newline);
    if (newline == std::string_view::npos && line.empty()) break;
    if (line.size() > dd::MAX_LOG_LINE) {
      lines.emplace_back("", dd::LineEnd::TooLong);
    } else {
      lines.emplace_back(
          line, newline == std::string_view::npos ? dd::LineEnd::Cut : dd::LineEnd::Newline);
    }
    if (newline == std::string_view::npos) break;
    bytes.remove_prefix(newline + 1);
  }
  return lines;
}

// The lines of the bytes fed in pieces: `sizes` cycles through their lengths.
Lines InPieces(std::string_view bytes, const std::vector<std::size_t>& sizes) {
  Lines lines;
  const auto take = [&](std::string_view line, dd::LineEnd end) {
    if (line.size() > dd::MAX_LOG_LINE) Broken("a line of " + std::to_string(line.size()));
    lines.emplace_back(line, end);
  };
  dd::LogLines reader;
  for (std::size_t i = 0; !bytes.empty(); ++i) {
    const std::size_t size = std::min(sizes[i % sizes.size()], bytes.size());
    reader.Feed(bytes.substr(0, size), take);
    bytes.remove_prefix(size);
  }
  reader.Finish(take);
  return lines;
}

std::string Said(const Lines& lines) {
  std::string out;
  for (const auto& [line, end] : lines) {
    out += std::to_string(static_cast<int>(end)) + ":" + Printable(line, 60) + "\n";
  }
  return out;
}

bool SameCards(const dd::Few<dd::LoggedCard, dd::MAX_LOGGED_CARDS>& a,
               const dd::Few<dd::LoggedCard, dd::MAX_LOGGED_CARDS>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].rank != b[i].rank || a[i].suit != b[i].suit) return false;
  }
  return true;
}

bool SameHand(const dd::LoggedHand& a, const dd::LoggedHand& b) {
  if (a.present != b.present || !SameCards(a.cards, b.cards) || a.outcome != b.outcome ||
      a.amount != b.amount || a.play.size() != b.play.size() || a.hasValues != b.hasValues ||
      a.values.size() != b.values.size() || a.hasCost != b.hasCost ||
      a.cost.size() != b.cost.size())
    return false;
  for (std::size_t i = 0; i < a.play.size(); ++i) {
    if (a.play[i] != b.play[i]) return false;
  }
  return true;
}

bool SameRound(const dd::LoggedRound& a, const dd::LoggedRound& b) {
  return a.round == b.round && a.wager == b.wager && a.balance == b.balance &&
         SameHand(a.main, b.main) && SameHand(a.split, b.split) && SameCards(a.dealer, b.dealer) &&
         a.insured == b.insured && a.insuranceWon == b.insuranceWon &&
         a.insuranceAmount == b.insuranceAmount && a.hasInsuranceValues == b.hasInsuranceValues &&
         a.insuranceCost.present == b.insuranceCost.present &&
         a.roundValue.present == b.roundValue.present && a.timeText == b.timeText &&
         a.time == b.time;
}

void CheckRound(std::string_view line, const dd::LoggedRound& r) {
  const auto broken = [&](const std::string& what) {
    Broken("the line " + Printable(line, 300) + " read, but " + what);
  };
  if (r.round < 1) broken("round " + std::to_string(r.round));
  if (!(r.wager > 0) || !std::isfinite(r.wager)) broken("its wager is no number above 0");
  for (const double v : {r.balance, r.main.amount, r.split.amount, r.insuranceAmount}) {
    if (!std::isfinite(v)) broken("a figure is no number");
  }
  for (const auto* cards : {&r.main.cards, &r.split.cards, &r.dealer}) {
    for (const dd::LoggedCard& c : *cards) {
      if (c.rank < 1 || c.rank > 13 || std::string_view("SHDC").find(c.suit) == std::string::npos)
        broken("a card of rank " + std::to_string(c.rank));
    }
  }
  if (!r.timeText.empty() && (r.timeText.data() < line.data() ||
                              r.timeText.data() + r.timeText.size() > line.data() + line.size()))
    broken("its time points outside the line");
}

// What a terminal acts on, or a byte that is no UTF-8; "" when there is none.
std::string Unsafe(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\n') || c == 0x7F) return "byte " + std::to_string(c);
      ++i;
      continue;
    }
    const std::size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                               : c >= 0xE0 && c <= 0xEF ? 3
                               : c >= 0xF0 && c <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || i + length > text.size()) return "a lead byte " + std::to_string(c);
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return "a broken character";
    }
    if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return "a C1 control";
    i += length;
  }
  return "";
}

// A strict JSON reader that only says whether the text is one value (RFC 8259: no NaN, no
// raw control characters in strings, UTF-8).
class Json {
 public:
  explicit Json(std::string_view text) : text_(text) {}
  bool Document() {
    Space();
    if (!Value()) return false;
    Space();
    return at_ == text_.size();
  }

 private:
  bool Value(int depth = 0) {
    if (depth > 16 || at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') return Members(depth, '}', true);
    if (c == '[') return Members(depth, ']', false);
    if (c == '"') return String();
    for (const std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        return true;
      }
    }
    return Number();
  }
  bool Members(int depth, char close, bool named) {
    ++at_;
    Space();
    if (Next(close)) return true;
    for (;;) {
      Space();
      if (named) {
        if (!String()) return false;
        Space();
        if (!Next(':')) return false;
        Space();
      }
      if (!Value(depth + 1)) return false;
      Space();
      if (Next(close)) return true;
      if (!Next(',')) return false;
    }
  }
  bool String() {
    if (!Next('"')) return false;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (at_ >= text_.size()) return false;
        const char e = text_[at_++];
        if (e == 'u') {
          if (at_ + 4 > text_.size()) return false;
          for (int k = 0; k < 4; ++k) {
            if (!std::isxdigit(static_cast<unsigned char>(text_[at_++]))) return false;
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return false;
        }
      }
    }
    return false;
  }
  bool Number() {
    Next('-');
    if (Next('0')) {
    } else if (!Digits()) {
      return false;
    }
    if (Next('.') && !Digits()) return false;
    if (Next('e') || Next('E')) {
      if (!Next('+')) Next('-');
      if (!Digits()) return false;
    }
    return true;
  }
  bool Digits() {
    const std::size_t from = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > from;
  }
  bool Next(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void Space() {
    while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != std::string::npos)
      ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const double started = dd::fuzz::ThreadSeconds();

  // The lines, however the bytes come.
  const Lines expected = Reference(bytes);
  const std::vector<std::vector<std::size_t>> feeds = {
      {size == 0 ? 1 : size}, {1}, {0, 1, 7, 0, 4095, 3, 4097, 13, 64}, {4096}, {8191, 2}};
  for (const std::vector<std::size_t>& sizes : feeds) {
    const Lines got = InPieces(bytes, sizes);
    if (got != expected) {
      Broken("the lines of " + Printable(bytes, 200) + " in pieces of " +
             std::to_string(sizes.front()) + "... were\n" + Said(got) + "not\n" + Said(expected));
    }
  }

  // Each line read, or refused with a reason; reading again into the same round gives the same.
  dd::LoggedRound round, again;
  std::string why;
  std::uint64_t read = 0, left = 0, blank = 0;
  bool anyRead = false;  // a cut line that reads counts too: the file is a log, cut
  for (const auto& [line, end] : expected) {
    if (end == dd::LineEnd::TooLong) continue;
    if (line.empty() || line == "\r") {
      ++blank;
      continue;
    }
    if (dd::ParseLine(line, round, &why)) {
      CheckRound(line, round);
      anyRead = true;
      if (!dd::ParseLine(line, again) || again.Net() != round.Net() ||
          again.balance != round.balance)
        Broken("the line " + Printable(line, 300) + " read two ways");
      // Written again by FormatLine, it reads as the same round: the same hands, cards, plays,
      // outcomes and pounds (the coach's figures are rounded as the writer rounds them).
      const std::string written = dd::FormatLine(round);
      if (!dd::ParseLine(written, again) || !SameRound(round, again))
        Broken("the line " + Printable(line, 300) + " written again as " + Printable(written, 300) +
               " reads as another round");
      read += end == dd::LineEnd::Newline && !round.Left();
      left += end == dd::LineEnd::Newline && round.Left();
    } else if (why.empty()) {
      Broken("the line " + Printable(line, 300) + " was refused without a reason");
    }
  }

  // The ledger of it all: each line counted once, as a round, left out or unreadable.
  dd::ledger::Accumulator ledger(64);
  const std::string verdict = dd::ledger::ReadText(bytes, "fuzz.log", std::nullopt, ledger);
  const dd::ledger::Figures f = ledger.Report();
  if (f.rounds != read || f.leftUnsettled != left ||
      f.rounds + f.leftUnsettled + f.unreadable + blank != expected.size())
    Broken("the ledger of " + Printable(bytes, 200) + " counts " + std::to_string(f.rounds) +
           " rounds, " + std::to_string(f.leftUnsettled) + " left and " +
           std::to_string(f.unreadable) + " unreadable lines of " +
           std::to_string(expected.size()) + ", " + std::to_string(blank) + " blank");
  if (verdict.empty() == (!anyRead && f.unreadable > 0))
    Broken("the verdict on " + Printable(bytes, 200) + " is '" + verdict + "'");

  const std::string text = dd::ledger::FormatText(f);
  if (const std::string what = Unsafe(text); !what.empty())
    Broken("the report of " + Printable(bytes, 200) + " holds " + what + ":\n" + text);
  const std::string json = dd::ledger::FormatJson(f);
  if (!Json(json).Document() || json.back() != '\n' || json.find('\n') != json.size() - 1)
    Broken("the JSON of " + Printable(bytes, 200) + " is no one-line document: " + json);

  const std::vector<dd::BalanceBucket>& buckets = ledger.Series().Buckets();
  const std::string chart = dd::ChartText(buckets, {.start = f.start});
  std::size_t rows = 0;
  for (const char c : chart) rows += c == '\n';
  if (rows != (buckets.empty() ? 0u : 16u) || !Unsafe(chart).empty())
    Broken("the chart of " + Printable(bytes, 200) + " is\n" + chart);
  const std::string svg = dd::ChartSvg(buckets, f.start);
  if (svg.find("nan") != std::string::npos || svg.find("inf") != std::string::npos)
    Broken("the SVG of " + Printable(bytes, 200) + " has a coordinate that is no number");

  dd::fuzz::WithinTimeLimit(dd::fuzz::ThreadSeconds() - started, "a log");
  return 0;
}
